#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/platform/BuildSettings.h"
#include "engine/platform/StoredSettings.h"

namespace velimo_test {

// Sets (or unsets) one environment variable for the life of the object, and
// tells the build settings.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str())) old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        engine::BuildSettings::environmentChanged();
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        engine::BuildSettings::environmentChanged();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velimo-test-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A fresh data directory ($VELIMO_DATA_DIR) for one test; the shared stored
// settings instance is forgotten before and after.
class TempDataDir {
public:
    TempDataDir() : env_("VELIMO_DATA_DIR", dir_.path().string()) {
        engine::StoredSettings::resetInstanceForTests();
    }
    ~TempDataDir() { engine::StoredSettings::resetInstanceForTests(); }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path settingsFile() const { return dir_.path() / "settings.db"; }

private:
    TempDir dir_;
    ScopedEnv env_;
};

}  // namespace velimo_test
