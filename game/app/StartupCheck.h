#pragma once

#include <chrono>
#include <filesystem>
#include <string>

// What must hold before the game starts at all, checked once in main(): the
// build settings file is there and readable, the cipher can be set up from
// it, and this build's version number is set. Without them every stored key
// would encipher to the empty text and every value land in one row. The
// built-in rules must fit the rules' bounds table.
// "" when all is well, else one line saying what is wrong and where.
std::string startupProblem();

// The headless run's scratch data folders ("velimo-run-XXXXXX" under `tmp`)
// left behind by a killed run: removed when nothing in them changed for
// `age`. Folders of any other name, or of another user, are left alone.
// Returns how many were removed.
int removeStaleScratchFolders(const std::filesystem::path& tmp,
                              std::chrono::seconds age = std::chrono::hours(1));
