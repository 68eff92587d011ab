/*
 * Checks outside values and files before the rest of the program uses them. The value half returns
 * a reason as text, empty when the value fits, which the templates in the header turn into a
 * warning and a fallback. The file half goes through openChecked(), which both the reader and the
 * appender share, so they accept the same kinds of file.
 */
#include "engine/platform/Door.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "engine/core/CharConv.h"
#include "engine/core/Log.h"

namespace engine::door {

// `max` counts the escaped text, with the dots on top. Escapes are added whole or not at all: with
// max 4, "abc" and a newline would need 5, so the result is "abc...".
std::string shown(std::string_view raw, std::size_t max) {
    std::string out;
    for (const char ch : raw) {
        // Unsigned, so bytes past ASCII compare as 0x80 and up and print as two hex digits instead
        // of a sign-extended number.
        const auto c = static_cast<unsigned char>(ch);
        std::string piece;
        if (c == '\n')
            piece = "\\n";
        else if (c == '\t')
            piece = "\\t";
        else if (c == '\\' || c == '"')
            piece = std::string("\\") + ch;
        else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            piece = buf;
        } else
            piece = std::string(1, ch);
        if (out.size() + piece.size() > max) {
            out += "...";
            return out;
        }
        out += piece;
    }
    return out;
}

void report(std::string_view where, std::string_view field, std::string_view why,
            std::string_view fallback) {
    Log::warning(std::string(where) + ": " + std::string(field) + ": " + std::string(why) +
                 "; using " + std::string(fallback));
}

namespace {

// One body for both JSON types, which differ only in how they order members.
template <class J>
std::string problemOf(const Bound& bound, const J& value) {
    using Kind = Bound::Kind;
    switch (bound.kind) {
        case Kind::Boolean:
            return value.is_boolean() ? std::string() : shownJson(value) + " is not true or false";
        case Kind::Text:
            if (!value.is_string()) return shownJson(value) + " is not a text";
            // Length is in bytes, not characters, and bound.min plays no part. The reference
            // avoids copying a text that may be refused.
            return double(value.template get_ref<const std::string&>().size()) <= bound.max
                       ? std::string()
                       : "the text is too long";
        case Kind::Number:
        case Kind::Integer: {
            if (!value.is_number()) return shownJson(value) + " is not a number";
            const double v = value.template get<double>();
            // Judged by value and not by how it was written: 3.0 passes as a whole number, 3.5
            // does not.
            if (bound.kind == Kind::Integer && !(std::isfinite(v) && v == std::floor(v)))
                return shownJson(value) + " is not a whole number";
            // Written as a negated "inside" test so that NaN, for which every comparison is false,
            // is refused. With bounds 1 and 10, the value 12 gives "12 is out of 1..10".
            if (!(v >= bound.min && v <= bound.max))
                return shownJson(value) + " is out of " + detail::numberText(bound.min) + ".." +
                       detail::numberText(bound.max);
            return {};
        }
    }
    return {};
}

}  // namespace

std::string problem(const Bound& bound, const nlohmann::json& value) {
    return problemOf(bound, value);
}
std::string problem(const Bound& bound, const nlohmann::ordered_json& value) {
    return problemOf(bound, value);
}

std::optional<double> parseNumber(std::string_view text, double lo, double hi) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = engine::from_chars(text.data(), end, v);
    // Stopping short of the end means trailing text, so "12px" is refused rather than read as 12.
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    if (!std::isfinite(v) || !(v >= lo && v <= hi)) return std::nullopt;
    return v;
}

// lstat judges the link itself, so a symbolic link counts as not regular even when it points to a
// regular file.
std::string notRegular(const std::filesystem::path& file) {
    struct stat st {};
    if (lstat(file.c_str(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return {};
    return file.string() + " is not a regular file";
}

namespace {

// Opened without blocking (a FIFO would wait for a writer), then checked by
// its descriptor so nothing can be swapped in between.
int openChecked(const std::filesystem::path& file, int flags, std::string& why) {
    // O_NOFOLLOW makes a symbolic link as the last path element fail here. The mode matters only
    // when O_CREAT makes the file.
    const int fd = ::open(file.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved first, because the lstat below may overwrite errno.
        const int err = errno;
        struct stat st {};
        if (err == ENOENT)
            why.clear();
        else if (lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            why = file.string() + " is not a regular file";
        else
            why = file.string() + ": " + std::strerror(err);
        return -1;
    }
    struct stat st {};
    // A FIFO or a folder can open for reading without an error, so success alone proves nothing
    // about the kind of file.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = file.string() + " is not a regular file";
        return -1;
    }
    // Reads and writes of a regular file block as usual from here on.
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    why.clear();
    return fd;
}

}  // namespace

std::optional<std::string> readRegular(const std::filesystem::path& file, std::string& why,
                                       std::size_t longest) {
    const int fd = openChecked(file, O_RDONLY, why);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = file.string() + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // Checked before appending, so a file of exactly `longest` bytes passes. Counting what was
        // read also bounds a file that grows meanwhile.
        if (text.size() + std::size_t(n) > longest) {
            why = file.string() + " is too large";
            ::close(fd);
            return std::nullopt;
        }
        text.append(buf, std::size_t(n));
    }
    ::close(fd);
    return text;
}

int openRegularForAppend(const std::filesystem::path& file, std::string& why) {
    const int fd = openChecked(file, O_WRONLY | O_APPEND | O_CREAT, why);
    // An empty reason means "absent" to readers, but with O_CREAT it arises when a parent folder
    // is missing, so the appender is given a reason.
    if (fd < 0 && why.empty()) why = file.string() + " cannot be made";
    return fd;
}

}  // namespace engine::door
