// Opening a URL, a mail address or a local document with a desktop program of the machine,
// found in fixed lists of well-known programs and directories and started in the background
// through the shell. Results say only whether a program was started; nothing throws.
#pragma once

#include <string>
#include <vector>

namespace LinuxEx {

// Program kinds of LaunchViewerOfKind.
enum ViewerKind : int { kViewerBrowser = 0, kViewerMail = 1, kViewerPdf = 2 };

// Decides by the target's beginning (exact, case-sensitive): a local path ("/..."), "http://",
// "https://", "mailto:", "file:" or "execute://<program>[@<argument>]". The program gets the
// target as given.
bool OpenUrlOrDocument(const std::u16string& target);

// Tries the programs of the kind in order until one starts.
bool LaunchViewerOfKind(const std::u16string& target, int kind);

// Starts the first of directory/program that is executable on the target. A program that no
// listed directory holds is not started: the current directory is never searched. Konqueror is
// started through the "dbus-launch" of the same directories, or not at all. A program name or
// target holding a zero is refused.
bool LaunchViewer(const std::string& program, const std::u16string& target,
                  const std::vector<std::string>& directories);

}  // namespace LinuxEx
