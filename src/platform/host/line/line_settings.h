#pragma once
// The caller's line as the environment sets it: VESPERAL_COM<n> says where COM port n leads,
// VESPERAL_CHARSET how text is sent on it, VESPERAL_TERMINAL what kind of terminal calls.

#include <string>

namespace platform {

// "VESPERAL_COM" and the port number.
std::string ComSettingName(int port_number);
// The value of VESPERAL_COM<n>; "stdio" when it is unset or empty.
std::string ComSetting(int port_number);
// Whether the environment sets some VESPERAL_COM<n> and every one it sets leads elsewhere than
// standard input and output: then stdio is no caller's line, whichever port the caller uses.
bool ComSettingsAvoidStdio();

// VESPERAL_CHARSET asks for UTF-8 ("utf8" in any case, dashes ignored).
bool CharsetIsUtf8();
// What is wrong with VESPERAL_CHARSET; empty when it is unset or a known value.
std::string CharsetProblem();

// VESPERAL_TERMINAL=modern: the callers use xterm-class clients; "bbs" (the default) keeps
// every byte as a BBS terminal expects it.
bool TerminalIsModern();
// What is wrong with VESPERAL_TERMINAL; empty when it is unset or a known value.
std::string TerminalProblem();

}  // namespace platform
