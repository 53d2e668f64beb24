// Task files on disk: the ".tsk", ".idata" and ".sess" files of known records against files
// written by hand, what a read leaves of the buffer, the results for missing and damaged files,
// and saves that lose nothing: on a full tmpfs, killed at any moment, under a flock of another
// process.
#include "schedule/linux/lib/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/file/memfile.h"
#include "core/xml/xml.h"
#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/record_tree.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_files.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_root.h"

namespace {

using scheduler_test::DataFile;
using scheduler_test::Exists;
using scheduler_test::KnownTaskFile;
using test_support::ReadFileOrDie;

// The record functions take UTF-16 paths, while the tests build theirs in UTF-8. Save and Load use
// the temporary's c_str() within the same full expression, so the pointer lives as long as the
// call.
std::u16string Wide(const std::string& path) { return Common::U16StringFromUtf8(path.c_str()); }

// Passes the result code on unchanged. The tests below expect 0 for a finished save and 1 for a
// refused or failed one.
uint32_t Save(const void* record, const FieldDescriptor* table, const std::string& path) {
    return SaveRecordToFile(record, table, Wide(path).c_str());
}
// The tests below tell two failures apart: 1 for a path that gives no file to read, such as a
// missing file, a folder or a FIFO, and 2 for content that does not parse.
uint32_t Load(void* record, const FieldDescriptor* table, const std::string& path) {
    return LoadRecordFromFile(record, table, Wide(path).c_str());
}

// A failed stat gives 0, so that a vanished file fails the comparison with the inode noted
// earlier.
ino_t Inode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The known ".tsk" record after a read into a buffer of `fill`: the bytes that no row covers
// and those after a text's terminator keep the fill.
task_file_record ReadIntoFill(uint8_t fill) {
    // Starting from the known record gives the covered bytes their file values, so the gaps alone
    // have to be overwritten.
    task_file_record expected = KnownTaskFile();
    auto* bytes = reinterpret_cast<uint8_t*>(&expected);
    const size_t task = offsetof(task_file_record, Task);
    const size_t run_state = task + offsetof(task_parameters, ReadOnly);
    // The first four offsets count from Task, the last two from ReadOnly inside it. The lengths
    // add up to 1063 bytes, the same sum that the coverage check in
    // ReadsOnlyTheBytesThatTheRowsCover expects, so a change of the layout has to be followed in
    // both places.
    for (const auto& [at, length] : {std::pair<size_t, size_t>{task + 1224, 1024},
                                     {task + 3304, 8},
                                     {task + 3328, 12},
                                     {task + 3365, 3},
                                     {run_state + 52, 8},
                                     {run_state + 68, 8}})
        std::memset(bytes + at, fill, length);
    for (char16_t* text : {expected.Task.ExecCmd, expected.Task.ExecDir, expected.Task.Guid,
                           expected.Task.ExecApp}) {
        // Finds the terminator within the 256 units of the array. A text without one stops at 256
        // instead of running into the next field.
        size_t length = 0;
        while (length < 256 && text[length] != 0) ++length;
        // A text of 10 units ends with its terminator at unit 10, so units 11 to 255 take the
        // fill: (255 - 10) * 2 = 490 bytes. With 255 or 256 units nothing is left to fill.
        if (length + 1 < 256) std::memset(text + length + 1, fill, (255 - length) * 2);
    }
    return expected;
}

// Comparing with files written by hand catches changes of order, indentation or line ends, which a
// round trip through the project's own reader would let pass.
TEST(RecordFileTest, WritesTheFilesOfKnownRecordsByteForByte) {
    test_support::TempDir temp;
    const task_file_record task = KnownTaskFile();
    const task_internal_data data = {4100, 4242};
    // The largest 32-bit value; a writer that took the field as signed would give -1.
    const task_session_result session = {4294967295u};
    struct Case {
        const char* name;
        const void* record;
        const FieldDescriptor* table;
    };
    // The record is an untyped pointer, so nothing but the table tells the serializer its layout.
    // Record and table have to be paired correctly here by hand.
    for (const Case& c : {Case{"known.tsk", &task, kTaskFileFields},
                          Case{"known.idata", &data, kInternalDataFields},
                          Case{"known.sess", &session, kSessionResultFields}}) {
        ASSERT_EQ(Save(c.record, c.table, temp.Join(c.name)), 0u) << c.name;
        EXPECT_EQ(ReadFileOrDie(temp.Join(c.name)), ReadFileOrDie(DataFile(c.name))) << c.name;
    }
    EXPECT_EQ(test_support::ListDirectory(temp.path()),
              (std::vector<std::string>{"known.idata", "known.sess", "known.tsk"}))
        << "no copy is left behind";
}

// Two fills are needed: with zeros alone, a reader that cleared the gaps would pass, and with 0xAB
// it shows. Either fill also exposes a covered field that the read skipped, unless its value
// happens to equal the fill.
TEST(RecordFileTest, ReadsOnlyTheBytesThatTheRowsCover) {
    for (const uint8_t fill : {0x00, 0xAB}) {
        task_file_record record;
        // Fills padding as well, so that the comparison byte by byte below has a defined value
        // everywhere.
        std::memset(&record, fill, sizeof record);
        ASSERT_EQ(Load(&record, kTaskFileFields, DataFile("known.tsk")), 0u);
        const task_file_record expected = ReadIntoFill(fill);
        const auto* got = reinterpret_cast<const uint8_t*>(&record);
        const auto* want = reinterpret_cast<const uint8_t*>(&expected);
        // Compares memory instead of fields, because the gaps and the tails behind the texts are
        // the point here. The casts to int make a failure print numbers rather than characters.
        for (size_t i = 0; i < sizeof record; ++i)
            ASSERT_EQ(int(got[i]), int(want[i])) << "byte " << i << ", fill " << int(fill);
        // The tables cover exactly the bytes that the files carry.
        const std::vector<bool> covered =
            scheduler_test::CoveredBytes(kTaskFileFields, sizeof record);
        // These are the lengths of the six gaps in ReadIntoFill. The tails behind the texts are
        // not in the sum: their rows cover the whole arrays, although a read stops after the
        // terminator.
        EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 1024 + 8 + 12 + 3 + 8 + 8);
    }
    // The start values differ from those in the file, so a load that reported success without
    // storing anything would show.
    task_internal_data data = {1, 1};
    ASSERT_EQ(Load(&data, kInternalDataFields, DataFile("known.idata")), 0u);
    EXPECT_EQ(data.WrapperPid, 4100u);
    EXPECT_EQ(data.TaskPid, 4242u);
    task_session_result session = {1};
    ASSERT_EQ(Load(&session, kSessionResultFields, DataFile("known.sess")), 0u);
    EXPECT_EQ(session.RetCode, 4294967295u);
}

TEST(RecordFileTest, ReadsBinaryXmlAndReportsMissingAndDamagedFiles) {
    test_support::TempDir temp;
    const task_file_record known = KnownTaskFile();
    Common::XmlTag root("Root");
    // Builds the tree from the known record, so that the binary file has to load to the same
    // values as the text file "known.tsk".
    ASSERT_EQ(WriteRecordToTree(&known, kTaskFileFields, root), 0u);
    std::unique_ptr<Common::MemoryFile> binary(CreateMemoryFile());
    Common::SaveXml(&root, *binary, Common::XML_SAVE_BINARY);
    // The explicit size matters: binary data can contain zero bytes, and a string built from the
    // pointer alone would end at the first one.
    temp.WriteFile("binary.tsk",
                   std::string(reinterpret_cast<const char*>(binary->GetData()), binary->Size()));
    task_file_record record;
    // Matches the fill of ReadIntoFill(0) below, which lets memcmp compare the whole object, gaps
    // included.
    std::memset(&record, 0, sizeof record);
    ASSERT_EQ(Load(&record, kTaskFileFields, temp.Join("binary.tsk")), 0u);
    const task_file_record expected = ReadIntoFill(0);
    EXPECT_EQ(std::memcmp(&expected, &record, sizeof record), 0);

    // One record goes through the whole series without a reset, so the two checks after the loop
    // show what the damaged files left untouched and what the last file stored.
    task_internal_data data = {1, 2};
    struct Case {
        const char* name;
        const char* content;  // null: no file
        uint32_t expected;
    };
    // The file with the open element holds a complete WrapperPid of 5 before the damage.
    // WrapperPid is still 1 afterwards, so no field may be stored until the whole text has parsed.
    // The last file has no WrapperPid and therefore changes TaskPid alone.
    for (const Case& c : {Case{"missing", nullptr, 1u},
                          {"not XML", "hello", 2u},
                          {"an element left open", "<Root><WrapperPid value=\"5\" />", 2u},
                          {"empty", "", 2u},
                          {"another root", "<Other><TaskPid value=\"9\" /></Other>", 0u}}) {
        const std::string path = temp.Join(std::string(c.name) + ".idata");
        // Null leaves the file missing, which gives 1, while "" creates an empty file, which
        // counts as damaged and gives 2.
        if (c.content != nullptr) temp.WriteFile(std::string(c.name) + ".idata", c.content);
        EXPECT_EQ(Load(&data, kInternalDataFields, path), c.expected) << c.name;
    }
    EXPECT_EQ(data.WrapperPid, 1u) << "nothing read from a damaged file";
    EXPECT_EQ(data.TaskPid, 9u) << "the root's name is not checked";
    EXPECT_EQ(Load(&data, kInternalDataFields, temp.path()), 1u) << "a folder";

    // A FIFO planted at the file or at its copy answers at once (a child, so that a reader held
    // by the FIFO ends by its alarm instead of holding the test).
    ASSERT_EQ(::mkfifo(temp.Join("fifo.idata").c_str(), 0600), 0);
    // The file itself is sound here; the FIFO under the name of its copy is what makes the load
    // fail.
    temp.WriteFile("copy.idata", "<Root><TaskPid value=\"9\" /></Root>");
    ASSERT_EQ(::mkfifo(temp.Join("copy.idata.new").c_str(), 0600), 0);
    for (const char* name : {"fifo.idata", "copy.idata"}) {
        const test_support::RunResult run = test_support::RunInChild([&] {
            ::alarm(5);
            task_internal_data read = {};
            return static_cast<int>(Load(&read, kInternalDataFields, temp.Join(name)));
        });
        // Signal 0 means that the alarm did not end the child, so the load came back by itself. A
        // load blocked in the FIFO would show SIGALRM after five seconds.
        EXPECT_EQ(run.signal, 0) << name;
        EXPECT_EQ(run.exit_code, 1) << name;
    }
    EXPECT_EQ(Save(&data, kInternalDataFields, temp.Join("fifo.idata")), 1u);
}

// A save that renamed a new file over the path would give it another inode and the mode of a new
// file. This test pins that the existing file is rewritten instead.
TEST(RecordFileTest, KeepsTheFileItsInodeAndItsMode) {
    test_support::TempDir temp;
    const std::string path = temp.Join("7.tsk");
    task_file_record record = KnownTaskFile();
    // The umask belongs to the whole process and shapes the mode of new files. It is set here so
    // that the 0644 below does not depend on who runs the test, and put back further down.
    const mode_t old_umask = ::umask(022);
    ASSERT_EQ(Save(&record, kTaskFileFields, path), 0u);
    struct stat first;
    ASSERT_EQ(::stat(path.c_str(), &first), 0);
    EXPECT_EQ(first.st_mode & 07777, 0644u);
    // A new file gets 0644 under this umask, so finding 0600 at the end shows that neither later
    // save created the file anew or reset its mode.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // A shorter record, then a longer one: the file is cut and grown in place.
    record.Task.ExecCmd[1] = 0;
    ASSERT_EQ(Save(&record, kTaskFileFields, path), 0u);
    const std::string shorter = ReadFileOrDie(path);
    // The units behind the zero are still in the record, so putting back this one unit restores
    // the whole command.
    record.Task.ExecCmd[1] = u'b';
    ASSERT_EQ(Save(&record, kTaskFileFields, path), 0u);
    EXPECT_GT(ReadFileOrDie(path).size(), shorter.size());
    EXPECT_EQ(Inode(path), first.st_ino);
    struct stat last;
    ASSERT_EQ(::stat(path.c_str(), &last), 0);
    EXPECT_EQ(last.st_mode & 07777, 0600u);
    // Equality with the file written by hand shows that shrinking and growing left no stale tail
    // and no gap.
    EXPECT_EQ(ReadFileOrDie(path), ReadFileOrDie(DataFile("known.tsk")));
    ::umask(old_umask);

    // A relative path names a file of the current folder.
    const task_session_result session = {3};
    // The working directory is a property of the process, so the relative save runs in a child and
    // the other tests keep theirs.
    test_support::RunOptions in_temp;
    in_temp.working_dir = temp.path();
    EXPECT_EQ(test_support::RunInChild(
                  [&] {
                      return static_cast<int>(
                          SaveRecordToFile(&session, kSessionResultFields, u"1_2_3.sess"));
                  },
                  in_temp)
                  .exit_code,
              0);
    EXPECT_TRUE(Exists(temp.Join("1_2_3.sess")));
    // A save does not create missing folders; it fails with 1.
    EXPECT_EQ(Save(&session, kSessionResultFields, temp.Join("no-folder/1.sess")), 1u);
}

TEST(RecordFileTest, ReadsTheCompleteCopyLeftBySaveThatWasStopped) {
    test_support::TempDir temp;
    const std::string path = temp.Join("4.idata");
    // The four values differ from one another, so the result of a load tells which text each field
    // came from.
    const task_internal_data old_data = {1, 2}, new_data = {3, 4};
    ASSERT_EQ(Save(&old_data, kInternalDataFields, path), 0u);
    std::string new_text;
    // Gives the text of the new record without a save, so that the copy can be laid out by hand.
    ASSERT_EQ(RecordToText(&new_data, kInternalDataFields, new_text), 0u);
    // The file overwritten halfway still parses, as a mix of both records.
    std::string old_text = ReadFileOrDie(path);
    // The offset found in the old text also fits the new one, because both hold single digits up
    // to there. The mix takes WrapperPid 3 from the new text and TaskPid 2 from the old.
    const size_t half = old_text.find("TaskPid");
    std::string mixed = new_text.substr(0, half) + old_text.substr(half);
    temp.WriteFile("4.idata", mixed);
    temp.WriteFile("4.idata.new", new_text);
    task_internal_data read = {0, 0};
    ASSERT_EQ(Load(&read, kInternalDataFields, path), 0u);
    EXPECT_EQ(read.WrapperPid, 3u);
    // This is the check that decides: the mixed file also has WrapperPid 3, but its TaskPid is 2,
    // so 4 can come from the copy alone.
    EXPECT_EQ(read.TaskPid, 4u);
    // The next save replaces both.
    ASSERT_EQ(Save(&old_data, kInternalDataFields, path), 0u);
    // The copy has to go, because a load prefers it: left in place, it would give 3 and 4 again
    // instead of the record just saved.
    EXPECT_FALSE(Exists(path + ".new"));
    ASSERT_EQ(Load(&read, kInternalDataFields, path), 0u);
    EXPECT_EQ(read.WrapperPid, 1u);
}

// Saves of alternating records in a child that is killed: at each step of the save, and at
// random moments of 200 saves. After each kill the file holds the old or the new record.
class KilledSaveTest : public testing::Test {
protected:
    // Both records start from the same known one, and the file holds the old record before a test
    // body runs.
    void SetUp() override {
        old_ = KnownTaskFile();
        new_ = KnownTaskFile();
        // Different at the start and at the end of the file, so that a mix is neither.
        new_.Version = 2;
        new_.Task.ExecDelay = 6;
        scheduler_test::CopyText(new_.Task.ExecCmd, std::u16string(200, u'n'));
        ASSERT_EQ(Save(&old_, kTaskFileFields, path_), 0u);
    }

    // 0 old, 1 new, -1 neither.
    int Which() {
        // A load that fails and a load that gives a mix both count as -1, since either means that
        // a record was lost.
        task_file_record read;
        std::memset(&read, 0, sizeof read);
        if (Load(&read, kTaskFileFields, path_) != 0) return -1;
        if (Same(read, old_)) return 0;
        return Same(read, new_) ? 1 : -1;
    }

    // Compares the texts instead of the memory, because a load leaves the bytes behind a
    // terminator alone and these may differ between equal records. A record that cannot be written
    // equals nothing, itself included.
    static bool Same(const task_file_record& a, const task_file_record& b) {
        std::string a_text, b_text;
        return RecordToText(&a, kTaskFileFields, a_text) == 0 &&
               RecordToText(&b, kTaskFileFields, b_text) == 0 && a_text == b_text;
    }

    // Has to be declared before path_: members are initialized in the order of their declaration,
    // and path_ calls Join on it.
    test_support::TempDir temp_;
    const std::string path_ = temp_.Join("9.tsk");
    task_file_record old_;
    task_file_record new_;
};

// The save reports its steps by name to an observer, which kills the process at the wanted one.
// This hits each point exactly, where the random kills below depend on timing.
TEST_F(KilledSaveTest, LeavesTheOldOrTheNewRecordAtEveryStep) {
    struct Step {
        const char* step;
        int expected;  // which record a load gives after a kill there
    };
    // The copy decides from "copy in place" on: a load then gives the new record although the file
    // itself is not written yet. Before that step the copy does not count.
    for (const Step& s :
         {Step{"copy written", 0}, {"copy in place", 1}, {"file written", 1}, {"file cut", 1}}) {
        SCOPED_TRACE(s.step);
        // Puts the old record back and clears what the killed save of the previous round left.
        ASSERT_EQ(Save(&old_, kTaskFileFields, path_), 0u);
        const test_support::RunResult result = test_support::RunInChild([&] {
            // As a std::string, the comparison below looks at the characters and not at the
            // addresses of two literals.
            const std::string wanted = s.step;
            // Set inside the child, so the observer does not reach the saves of the test process.
            SchedulerDetail::SetKeptFileStepObserverForTesting([&](const char* step) {
                // SIGKILL cannot be caught, so no destructor or exit handler gets to tidy up after
                // the save.
                if (wanted == step) ::raise(SIGKILL);
            });
            // The child returns normally if the wanted step is not reported, and the check of the
            // signal then fails.
            return static_cast<int>(Save(&new_, kTaskFileFields, path_));
        });
        EXPECT_EQ(result.signal, SIGKILL);
        EXPECT_EQ(Which(), s.expected);
    }
}

TEST_F(KilledSaveTest, LeavesTheOldOrTheNewRecordWhenKilledAtRandom) {
    // The time of one save, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Save(i % 2 ? &old_ : &new_, kTaskFileFields, path_), 0u);
    // The mean of five saves. The delays are drawn from 0 to one and a half times this: 400
    // microseconds give 0 to 600, so that kills can fall during the save as well as after it.
    const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count() /
                         5;
    // The fixed seed repeats the generator's numbers, but the delays still vary between runs,
    // because their range comes from the measured time.
    std::mt19937 random(46);
    int seen[2] = {0, 0};
    for (int i = 0; i < 200; ++i) {
        // Reads which record is there and saves the other one, so a changed answer after the kill
        // means that the save took effect.
        const int before = Which();
        ASSERT_GE(before, 0);
        const bool to_new = before == 0;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // The child has to stay inside its branch until it is killed; otherwise a second process
        // would go on with the test.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            // Reports just before the save, which keeps the time for starting the child out of the
            // delay.
            static_cast<void>(::write(ready[1], "x", 1));
            Save(to_new ? &new_ : &old_, kTaskFileFields, path_);
            ::pause();  // killed only after the save, if not during it
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        // The parent has closed its own write end by now, so a child that dies early gives end of
        // file and a failed check instead of a read that hangs.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::usleep(std::uniform_int_distribution<int>(0, static_cast<int>(save_us * 3 / 2))(random));
        ::kill(child, SIGKILL);
        int status = 0;
        // kill merely sends the signal. Waiting makes sure that the child is gone, with its open
        // files closed, before the file is loaded.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const int after = Which();
        ASSERT_TRUE(after == 0 || after == 1) << "kill " << i << ": neither record";
        ++seen[after == before ? 0 : 1];
    }
    // The split between kept and replaced depends on timing, so it is recorded for the report and
    // not checked.
    RecordProperty("kept", seen[0]);
    RecordProperty("replaced", seen[1]);
}

// A flock belongs to the opened file and not to its path. If a save put another file under the
// path, a second process could lock that one while the first still held its own.
TEST(RecordFileTest, KeepsAFlockOfAnotherProcessWorking) {
    test_support::TempDir temp;
    const std::string path = temp.Join("5.tsk");
    const task_file_record record = KnownTaskFile();
    ASSERT_EQ(Save(&record, kTaskFileFields, path), 0u);
    // Has to stay open until both children are done, since closing it would release the lock.
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Saved by another process while the lock is held.
    EXPECT_EQ(test_support::RunInChild([&] {
                  return static_cast<int>(Save(&record, kTaskFileFields, path));
              }).exit_code,
              0);
    const test_support::RunResult second = test_support::RunInChild([&] {
        // Opens the path anew on purpose: the inherited descriptor shares the parent's lock, and
        // flock on it would succeed.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Exits with 0 only if the lock is refused because another holds it. A failed open or
        // another error gives 1.
        return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1;
    });
    EXPECT_EQ(second.exit_code, 0) << "the saved file is still the locked one";
    ::close(held);
}

// A save while a save of another process holds the file is refused; so is a load.
TEST(RecordFileTest, RefusesASaveOrLoadDuringAnotherProcessesSave) {
    test_support::TempDir temp;
    const std::string path = temp.Join("6.idata");
    const task_internal_data data = {1, 2};
    ASSERT_EQ(Save(&data, kInternalDataFields, path), 0u);
    // The saver reports over "ready" that it has stopped inside its save, and waits on "release"
    // until the parent has made both attempts.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t saver = ::fork();
    if (saver == 0) {
        SchedulerDetail::SetKeptFileStepObserverForTesting([&](const char* step) {
            // The observer is called at each step, but stops the saver at this one: the copy is in
            // place and the file is not yet written.
            if (std::string(step) != "copy in place") return;
            static_cast<void>(::write(ready[1], "x", 1));
            char byte;
            static_cast<void>(::read(release[0], &byte, 1));
        });
        const task_internal_data other = {3, 4};
        ::_exit(static_cast<int>(Save(&other, kInternalDataFields, path)));
    }
    char byte;
    // Without this wait the attempts below could run before the saver has begun, and would
    // succeed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    task_internal_data read = {0, 0};
    EXPECT_EQ(test_support::RunInChild([&] {
                  return static_cast<int>(Save(&data, kInternalDataFields, path));
              }).exit_code,
              1);
    EXPECT_EQ(test_support::RunInChild([&] {
                  // The child fills its own copy of "read"; the exit code is what comes back to
                  // the test.
                  return static_cast<int>(Load(&read, kInternalDataFields, path));
              }).exit_code,
              1);
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    // The saver has to finish first, or the load below could still be refused.
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Load(&read, kInternalDataFields, path), 0u);
    // The refused save would have left 1 here, so 3 shows that it changed nothing.
    EXPECT_EQ(read.WrapperPid, 3u);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// On a small tmpfs of its own, filled up to a given number of free pages.
TEST(RecordFileRootTest, ReportsAFullDiskAndKeepsTheOldRecord) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    constexpr char kFolder[] = "/var/lib/Veltran/Scheduler/tasks/user0/8";
    test_support::ThrowawayRoot root;
    // 256 KiB are 64 pages of 4096 bytes, few enough to fill quickly.
    root.Tmpfs(kFolder, 0755, 256 * 1024);
    const task_file_record small = KnownTaskFile();
    task_file_record large = KnownTaskFile();
    // 255 units leave room for the terminator. Each is written as four bytes, so the four texts
    // take 4 * 255 * 4 = 4080 bytes, which brings the file to three pages.
    for (char16_t* text :
         {large.Task.ExecCmd, large.Task.ExecDir, large.Task.Guid, large.Task.ExecApp})
        scheduler_test::CopyText(text, std::u16string(255, u'\x01'));  // "&#1;" each
    struct Row {
        const char* name;
        int free_pages;
        uint32_t expected;
        std::vector<std::string> steps;
    };
    // The copy needs three pages and the file one more. Two free pages stop the save before its
    // first step, three are used up by the copy, and eight are enough for the four needed.
    const Row kRows[] = {
        {"no room for the copy", 2, 1u, {}},
        {"room for the copy, not for the file to grow", 3, 1u, {"copy written", "copy in place"}},
        {"room for both", 8, 0u, {"copy written", "copy in place", "file written", "file cut"}},
    };
    for (const Row& row : kRows) {
        root.Run([&] {
            const std::string path = std::string(kFolder) + "/8.tsk";
            ASSERT_EQ(Save(&small, kTaskFileFields, path), 0u);
            std::string large_text;
            ASSERT_EQ(RecordToText(&large, kTaskFileFields, large_text), 0u);
            // The old file takes two pages, the new one three.
            ASSERT_LE(ReadFileOrDie(path).size(), 2 * 4096u);
            // The rows rest on these page counts. If the record's text changes size, the test
            // fails here and not with a puzzling list of steps.
            ASSERT_GT(large_text.size(), 2 * 4096u);
            ASSERT_LE(large_text.size(), 3 * 4096u);
            // Fill the disk page by page, then free what the row leaves.
            const std::string filler = std::string(kFolder) + "/filler";
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            const std::string page(4096, 'f');
            // Counts the pages written in full; the loop ends at the first write that the full
            // disk refuses or cuts short.
            off_t size = 0;
            while (::write(fd, page.data(), page.size()) == 4096) size += 4096;
            // Shrinking the filler gives its pages back to the tmpfs: for three free pages it is
            // cut by 12288 bytes.
            ASSERT_EQ(::ftruncate(fd, size - 4096 * row.free_pages), 0);
            ::close(fd);
            std::vector<std::string> steps;
            SchedulerDetail::SetKeptFileStepObserverForTesting(
                [&](const char* step) { steps.push_back(step); });
            EXPECT_EQ(Save(&large, kTaskFileFields, path), row.expected) << row.name;
            // The first two rows both return 1, so the steps are what shows where each save
            // stopped.
            EXPECT_EQ(steps, row.steps) << row.name;
            task_file_record read;
            std::memset(&read, 0, sizeof read);
            ASSERT_EQ(Load(&read, kTaskFileFields, path), 0u) << row.name;
            // The first unit tells the records apart: '/' in the small one, U+0001 in the large
            // one.
            EXPECT_EQ(read.Task.ExecCmd[0], row.expected == 0 ? u'\x01' : u'/') << row.name;
            // After a save that reported failure, a copy left in place would make the next load
            // return the refused record. This differs from a killed save, whose copy is meant to
            // be read.
            EXPECT_FALSE(Exists(path + ".new")) << row.name;
            EXPECT_FALSE(Exists(path + ".tmp")) << row.name;
        });
    }
}

}  // namespace
