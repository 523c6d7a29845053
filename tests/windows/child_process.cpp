// A small program for the process tests to start. The first argument picks
// what it does; everything it reports goes to standard output.
//   echo ARG...     the arguments after "echo", as the C runtime and as
//                   CommandLineToArgvW split them: for each, a count and the
//                   items, every one ended by a NUL byte
//   exit CODE       writes a line, then exits with CODE (decimal)
//   flood BYTES     writes BYTES bytes of a repeating pattern
//   streams         reads standard input to its end, writes to standard
//                   error, and reports both
//   gap             writes "before", then nothing (a write of zero bytes),
//                   then "after"
//   handle VALUE    whether VALUE (decimal) is a file handle here: "size=N"
//                   with the file's size, or "none"
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

void writeOut(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

std::string utf8(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

std::string describe(int count, wchar_t** items) {
    std::string result = std::to_string(count) + '\0';
    for (int i = 0; i < count; ++i) result += utf8(items[i]) + '\0';
    return result;
}

int echo(int argc, wchar_t** argv) {
    std::string report = describe(argc - 2, argv + 2);
    int shellCount = 0;
    wchar_t** shellArgs = CommandLineToArgvW(GetCommandLineW(), &shellCount);
    if (shellArgs == nullptr || shellCount < 2) return 90;
    report += describe(shellCount - 2, shellArgs + 2);
    LocalFree(shellArgs);
    writeOut(report);
    return 0;
}

int streams() {
    std::string report = "stdin=";
    char buffer[256];
    DWORD received = 0;
    DWORD total = 0;
    BOOL ok;
    while ((ok = ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &received,
                          nullptr)) && received > 0) {
        total += received;
    }
    report += ok ? std::to_string(total) : "error";
    DWORD written = 0;
    const char noise[] = "noise on standard error\n";
    ok = WriteFile(GetStdHandle(STD_ERROR_HANDLE), noise, sizeof noise - 1, &written, nullptr);
    report += ok && written == sizeof noise - 1 ? " stderr=ok" : " stderr=error";
    writeOut(report);
    return 0;
}

int flood(unsigned long long bytes) {
    std::string block;
    for (int i = 0; i < 4096; ++i) block += static_cast<char>('a' + i % 26);
    while (bytes > 0) {
        size_t chunk = bytes < block.size() ? static_cast<size_t>(bytes) : block.size();
        writeOut(block.substr(0, chunk));
        bytes -= chunk;
    }
    return 0;
}

int gap() {
    writeOut("before");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "", 0, &written, nullptr);
    Sleep(100);
    writeOut("after");
    return 0;
}

int reportHandle(unsigned long long value) {
    LARGE_INTEGER size{};
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size)) {
        writeOut("size=" + std::to_string(size.QuadPart));
    } else {
        writeOut("none");
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 91;
    const std::wstring mode = argv[1];
    if (mode == L"echo") return echo(argc, argv);
    if (mode == L"streams") return streams();
    if (mode == L"gap") return gap();
    if (argc < 3) return 92;
    if (mode == L"flood") return flood(std::wcstoull(argv[2], nullptr, 10));
    if (mode == L"handle") return reportHandle(std::wcstoull(argv[2], nullptr, 10));
    if (mode == L"exit") {
        writeOut("output that nobody should see\n");
        ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)));
    }
    return 93;
}
