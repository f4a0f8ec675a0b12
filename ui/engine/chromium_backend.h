// The real browser: Debian's headless Chromium as a child process, driven over its DevTools pipe.
#pragma once

#include "ui/engine/backend.h"

#include <memory>
#include <string>

namespace bzweb {

std::unique_ptr<Backend> MakeChromiumBackend(const WebSettings& settings);

// The binary that Initialize would start: settings.browserPath when given, else the first installed of
// /usr/lib/chromium/chromium-headless-shell and /usr/lib/chromium/chromium. Empty when there is none.
std::string FindBrowserBinary(const WebSettings& settings);

// The last lines (at most lines of them) that the latest start of the browser wrote to its output
// file (WebSettings::browserLogFile), without the start's header; "" when it wrote none.
std::string BrowserOutputTail(const std::string& path, int lines);
// The same for a failure's report, which names the file: "the browser's last lines (PATH):" and
// them, or "the browser wrote nothing (PATH)".
std::string BrowserOutputReport(const std::string& path, int lines);

// Why the browser has to run without its sandbox, or "" when it can have it: the sandbox refuses to
// start as root, and it is made of user namespaces (the contents of
// /proc/sys/kernel/unprivileged_userns_clone and /proc/sys/user/max_user_namespaces; "" when absent).
std::string SandboxlessReason(unsigned effectiveUid, const std::string& usernsCloneFlag, const std::string& maxUserNamespaces);

}  // namespace bzweb
