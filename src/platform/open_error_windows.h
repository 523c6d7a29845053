#pragma once

#include <windows.h>

#include <string>

namespace platform {

// Why a name could not be opened for writing, as the REASON of
// "open PATH: REASON". Windows answers "access denied" for a directory
// opened for writing; saying that the path is a directory tells the user
// what is actually wrong.
std::string openFailureReason(const std::wstring& widePath, DWORD errorCode);

}  // namespace platform
