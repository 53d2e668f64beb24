/*
 * Drives the C-style tracer stub, a record of function pointers that takes itself as first
 * argument and forwards to a Tracer object. One test uses the program's shared stub and must leave
 * its reference count as found; the others work on copies wrapped around a recording tracer, whose
 * log shows what was forwarded and when the tracer was deleted. Failed stub checks are collected
 * by an AssertCapture instead.
 */
#include "logging/include/tracer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/assert_capture.h"

namespace {

const std::string kFile = "logging/include/tracer";
const std::string kCheck = "me && me->Signature == TRACER_STUB_SIGNATURE";

// The log belongs to the test and must outlive the tracer, because the destructor writes to it as
// well.
struct RecordingTracer : Logging::Tracer {
    std::vector<std::string>* calls;
    explicit RecordingTracer(std::vector<std::string>* c) : calls(c) {}
    ~RecordingTracer() override { calls->push_back("deleted"); }
    void TraceText(int32_t level, const char16_t*) override {
        calls->push_back("text " + std::to_string(level));
    }
    void TraceError(int32_t level, const Common::Error& error) override {
        calls->push_back("error " + std::to_string(level) + " " + std::to_string(error.GetCode()));
    }
    void Flush() override { calls->push_back("flush"); }
};

// A stub with the program's entry points around another tracer.
Logging::TracerStub StubFor(Logging::Tracer* tracer, bool owns) {
    // Copying keeps the program's function pointers while count, tracer and ownership are
    // replaced, so the shared stub stays unchanged.
    Logging::TracerStub stub = *Logging::GetTracerStub();
    stub.References = 1;
    stub.tracer = tracer;
    stub.OwnsTracer = owns;
    return stub;
}

TEST(TracerTest, ProgramStubForwardsToTheInertDummyTracer) {
    Logging::TracerStub* stub = Logging::GetTracerStub();
    EXPECT_EQ(stub->Signature, Logging::TRACER_STUB_SIGNATURE);
    EXPECT_EQ(stub->References, 1);
    EXPECT_FALSE(stub->OwnsTracer);
    test_support::AssertCapture capture;
    const Common::Error error(7, COMMON_ERROR_SITE("tests/logging/tracer", "Test", 1));
    stub->Flush(stub);
    stub->TraceError(stub, 3, &error);
    stub->TraceText(stub, 3, u"text");
    stub->AddRef(stub);
    // Release returns the count before it is lowered: AddRef raised it from 1 to 2, Release gives
    // 2 and leaves 1.
    EXPECT_EQ(stub->Release(stub), 2);
    EXPECT_EQ(stub->References, 1);
    EXPECT_TRUE(capture.Reports().empty());
}

TEST(TracerTest, EntriesForwardToTheTracerInReverseOrder) {
    std::vector<std::string> calls;
    Logging::TracerStub stub = StubFor(new RecordingTracer(&calls), true);
    const Common::Error error(7, COMMON_ERROR_SITE("tests/logging/tracer", "Test", 1));
    stub.Flush(&stub);
    stub.TraceError(&stub, 4, &error);
    stub.TraceText(&stub, 2, u"text");
    stub.AddRef(&stub);
    EXPECT_EQ(stub.Release(&stub), 2);
    EXPECT_EQ(stub.Release(&stub), 1);  // the last reference: the owned tracer is deleted
    EXPECT_EQ(calls, (std::vector<std::string>{"flush", "error 4 7", "text 2", "deleted"}));
}

TEST(TracerTest, ABadStubOrANegativeCountIsReported) {
    test_support::AssertCapture capture;
    std::vector<std::string> calls;
    // Lives on the stack, so the stub must not own it. It is declared after the log, so it is
    // destroyed first, while the log still exists.
    RecordingTracer tracer(&calls);
    Logging::TracerStub stub = StubFor(&tracer, false);
    stub.Signature = 0;
    stub.AddRef(&stub);
    stub.Release(&stub);
    stub.Flush(&stub);
    stub.TraceError(&stub, 1, nullptr);
    stub.TraceText(nullptr, 1, u"x");
    EXPECT_TRUE(calls.empty());  // a bad stub forwards nothing

    stub = StubFor(&tracer, false);
    // The signature is valid again here, so the call gets past the stub check and fails on the
    // count instead.
    stub.References = -1;
    EXPECT_EQ(stub.Release(&stub), -1);
    using test_support::AssertReport;
    // Reports are compared in call order: AddRef, Release, Flush, TraceError, TraceText, then the
    // Release with the negative count.
    EXPECT_EQ(capture.Reports(),
              (std::vector<std::string>{
                  AssertReport(kCheck, kFile, 100), AssertReport(kCheck, kFile, 108),
                  AssertReport(kCheck, kFile, 122), AssertReport(kCheck, kFile, 130),
                  AssertReport(kCheck, kFile, 138), AssertReport("n >= 0", kFile, 111)}));
}

}  // namespace
