/*
 * Checks pathBeside against one table of paths, each with a path style and the expected result for
 * the sibling name "N". Each row passes its style explicitly, so the code picks no rows by the
 * system it runs on.
 */
#include "platform/path_beside.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PathBeside, TheFolderAsWrittenThenTheName) {
    struct Case {
        const char* path;
        PathStyle style;
        const char* beside;
    };
    constexpr PathStyle posix = PathStyle::Posix;
    constexpr PathStyle windows = PathStyle::Windows;
    // Repeated separators before the file name shrink to one ("out//shop.yml" gives "out/N"), but
    // those forming the root stay ("//shop.yml" gives "//N"). On Windows the joining separator
    // becomes a backslash, while a slash inside the folder or in the root "C:/" is kept.
    const Case cases[] = {
        {"docker-compose.yml", posix, "N"},
        {"", posix, "N"},
        {"out/shop.yml", posix, "out/N"},
        {"out//shop.yml", posix, "out/N"},
        {"./shop.yml", posix, "./N"},
        {"../up/shop.yml", posix, "../up/N"},
        {"/shop.yml", posix, "/N"},
        {"//shop.yml", posix, "//N"},
        {"/srv/app/shop.yml", posix, "/srv/app/N"},
        {"out/", posix, "out/N"},
        // Backslashes and drives are names on POSIX.
        {"out\\shop.yml", posix, "N"},
        {"C:shop.yml", posix, "N"},
        {"C:/x/shop.yml", posix, "C:/x/N"},

        {"shop.yml", windows, "N"},
        {"out\\shop.yml", windows, "out\\N"},
        {"out/shop.yml", windows, "out\\N"},
        {"a/b\\shop.yml", windows, "a/b\\N"},
        {"out\\\\shop.yml", windows, "out\\N"},
        {"C:shop.yml", windows, "C:N"},
        {"C:sub\\shop.yml", windows, "C:sub\\N"},
        {"C:\\shop.yml", windows, "C:\\N"},
        {"C:/shop.yml", windows, "C:/N"},
        {"c:\\work\\shop.yml", windows, "c:\\work\\N"},
        {"\\shop.yml", windows, "\\N"},
        {"/shop.yml", windows, "/N"},
        {"\\\\server\\share\\shop.yml", windows, "\\\\server\\share\\N"},
        {"\\\\?\\C:\\work\\shop.yml", windows, "\\\\?\\C:\\work\\N"},
        // After \\?\ a slash is part of the name.
        {"\\\\?\\C:\\work\\a/b.yml", windows, "\\\\?\\C:\\work\\N"},
        {"CON", windows, "N"},
        {"1:shop.yml", windows, "N"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch; the path and style are printed
    // because all rows share this one check.
    for (const Case& c : cases) {
        EXPECT_EQ(pathBeside(c.path, "N", c.style), c.beside)
            << c.path << (c.style == posix ? " (POSIX)" : " (Windows)");
    }
}

}  // namespace
}  // namespace platform
