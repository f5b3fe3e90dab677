// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/settings.h"

#include "platform/data_folders.h"
#include "platform/files.h"
#include "platform/output_file.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>


namespace {

// Reads and edits INI-style text without keeping a parsed copy, so a lookup scans the text again.
// Reading goes from readWholeFile, which decodes to UTF-8, through findValue to the string and
// integer getters. Writing decodes the file, lets setProfileStrings edit the text where
// findKeyPlace points, encodes it again and commits it. findValue and findKeyPlace must follow the
// same rules, or a written key would not be read back. Settings adds the paths, guarded by mu_,
// and a second lock for writers.
constexpr size_t EXE_NAME_MAX = 259;  // the executable's name as the system gives it, at most 260 bytes

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

bool sameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Finds the raw value of section/key in the profile text. False when missing.
bool findValue(const std::string& text, const char* section, const char* key, std::string& value) {
    bool inSection = false;
    bool sectionSeen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without '\n' ends at the end of the text; pos then lies past the size and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // For "[Adapter]" the ']' is at 8, so 7 characters are taken from position 1. Without
            // a ']' the rest of the line is the name.
            std::string name = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (inSection) return false;  // the first section of that name ended without the key
            inSection = !sectionSeen && sameName(name, section);
            if (inSection) sectionSeen = true;
            continue;
        }
        if (!inSection) continue;
        // The first '=' splits the line, so "Key=a=b" has the value "a=b".
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (!sameName(trim(line.substr(0, eq)), key)) continue;
        std::string v = trim(line.substr(eq + 1));
        // The size test keeps a lone quote from serving as both ends. Quotes come off after the
        // trim, so blanks inside them survive.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        value = v;
        return true;
    }
    return false;
}

// Where the writer finds section/key, by the reader's rules.
struct KeyPlace {
    bool sectionFound = false;
    bool keyFound = false;
    size_t keyBegin = 0, keyEnd = 0;  // the key's line, without its '\n'
    size_t afterSection = 0;          // the end of the section's last line that is neither blank nor a comment
};

// Scans as findValue does but returns offsets instead of the value. They hold only until the text
// changes, so each edit needs a fresh search.
KeyPlace findKeyPlace(const std::string& text, const std::string& section, const std::string& key) {
    KeyPlace place;
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const size_t begin = pos;
        std::string line = trim(text.substr(begin, end - begin));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // The next header ends the search with keyFound still false; afterSection then tells
            // where the key can be added, above any blank lines that part the two sections.
            if (inSection) return place;
            size_t close = line.find(']');
            std::string name = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (!place.sectionFound && sameName(name, section.c_str())) {
                inSection = place.sectionFound = true;
                // The header itself counts as a line of the section, so a key added to an empty
                // section lands right below it.
                place.afterSection = end;
            }
            continue;
        }
        if (!inSection) continue;
        // Set before the key test, so that lines with other keys, or with no '=' at all, also move
        // the place for an added key down.
        place.afterSection = end;
        size_t eq = line.find('=');
        if (eq == std::string::npos || !sameName(trim(line.substr(0, eq)), key.c_str())) continue;
        place.keyFound = true;
        place.keyBegin = begin;
        place.keyEnd = end;
        return place;
    }
    return place;
}

// The bytes are taken as unsigned: as signed char, the bytes of non-ASCII UTF-8 text could be
// negative and would count as control characters. A tab passes here and is refused for names by
// the caller.
bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 && c != '\t') return true;
    return false;
}

// Names the reader finds again as they are: no line breaks, no blanks at
// either end; a section name without ']', a key without '=' that does not
// look like a section or a comment.
bool writableNames(const ProfileEntry& e) {
    if (e.section.empty() || hasControl(e.section) || e.section.find('\t') != std::string::npos ||
        trim(e.section) != e.section || e.section.find(']') != std::string::npos)
        return false;
    if (e.key.empty() || hasControl(e.key) || e.key.find('\t') != std::string::npos || trim(e.key) != e.key ||
        e.key.find('=') != std::string::npos || e.key[0] == '[' || e.key[0] == ';')
        return false;
    return !hasControl(e.value);
}

bool isBlankOrQuote(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; }

// The value as written after '=': in double quotes when the reader would
// otherwise trim it or take a pair of quotes off it.
std::string writtenValue(const std::string& v) {
    // The value "a" with its own quotes is written as ""a"", and the reader takes off just the
    // outer pair. An empty value needs no quotes.
    if (!v.empty() && (isBlankOrQuote(v.front()) || isBlankOrQuote(v.back()))) return '"' + v + '"';
    return v;
}

// How the settings file's text is kept on disk. Windows editors save it as
// UTF-8 behind a byte order mark, or as UTF-16 ("Unicode" in Notepad); the
// reader and writer work on UTF-8 without the mark, and the writer gives the
// file back in its own form.
enum class TextForm { Plain, Utf8Marked, Utf16 };

constexpr char UTF8_MARK[] = "\xEF\xBB\xBF";
constexpr char UTF16_MARK[] = "\xFF\xFE";  // little-endian, as Windows writes it

TextForm formOf(const std::string& raw) {
    // compare stops at the end of a shorter text, so a file of fewer than three bytes simply does
    // not match.
    if (raw.compare(0, 3, UTF8_MARK) == 0) return TextForm::Utf8Marked;
    if (raw.compare(0, 2, UTF16_MARK) == 0) return TextForm::Utf16;
    return TextForm::Plain;
}

// The leading byte tells the length and each further byte carries six bits: U+20AC becomes E2 82
// AC. c must be at most 0x10FFFF, which decodeText keeps to.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The file's text as UTF-8 without a mark. A half pair of UTF-16 reads as U+FFFD.
std::string decodeText(const std::string& raw, TextForm form) {
    if (form == TextForm::Plain) return raw;
    if (form == TextForm::Utf8Marked) return raw.substr(3);
    std::string out;
    const auto unit = [&raw](size_t i) {
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the
        // other half of the unit.
        return static_cast<uint32_t>(static_cast<unsigned char>(raw[i]) | static_cast<unsigned char>(raw[i + 1]) << 8);
    };
    // Starts behind the two-byte mark; an odd last byte makes no unit and is dropped.
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < raw.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            // Each half brings ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i passes over the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The text back in the file's form. A byte that starts no UTF-8 character
// is taken as the Latin-1 character of the same number.
std::string encodeText(const std::string& text, TextForm form) {
    if (form == TextForm::Plain) return text;
    if (form == TextForm::Utf8Marked) return UTF8_MARK + text;
    std::string out = UTF16_MARK;
    const auto put = [&out](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (size_t i = 0; i < text.size();) {
        const auto b = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
        // The bound is tested first, so a character cut off at the end of the text is not read
        // past it.
        const auto cont = [&](size_t k) { return k < text.size() && (b(k) & 0xC0) == 0x80; };
        uint32_t c = b(i);
        size_t len = 1;
        // Two-byte forms start at C2, since C0 and C1 could only spell characters that fit in one
        // byte.
        if (c >= 0xC2 && c < 0xE0 && cont(i + 1)) {
            c = (c & 0x1F) << 6 | (b(i + 1) & 0x3F);
            len = 2;
        } else if (c >= 0xE0 && c < 0xF0 && cont(i + 1) && cont(i + 2)) {
            c = (c & 0x0F) << 12 | (b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F);
            // Refuses overlong forms and surrogate values. E0 80 80 decodes to 0, so just E0 is
            // taken, as U+00E0, and the two bytes after it are then looked at on their own.
            len = c >= 0x800 && (c < 0xD800 || c >= 0xE000) ? 3 : 1;
            if (len == 1) c = b(i);
        } else if (c >= 0xF0 && c < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            c = (c & 0x07) << 18 | (b(i + 1) & 0x3F) << 12 | (b(i + 2) & 0x3F) << 6 | (b(i + 3) & 0x3F);
            // The upper bound matters for F4: F4 90 80 80 would be 0x110000, one past the last
            // character.
            len = c >= 0x10000 && c < 0x110000 ? 4 : 1;
            if (len == 1) c = b(i);
        }
        if (c >= 0x10000) {
            // The reverse of the joining in decodeText: 0x1F600 less 0x10000 is 0xF600, whose
            // upper bits give D83D and whose lower ten give DE00.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        i += len;
    }
    return out;
}

// A path that is empty or cannot be opened gives empty text, so the getters built on this fall
// back to their defaults.
std::string readWholeFile(const std::string& path) {
    if (path.empty()) return {};
    auto f = platform::files().openRead(path);
    if (!f) return {};
    std::string out;
    char buf[4096];
    for (;;) {
        long n = f->read(buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > (1u << 20)) break;  // a settings file is small; never read a huge one whole
    }
    return decodeText(out, formOf(out));
}

}  // namespace

namespace {
std::string folderOf(const std::string& exe) {
    size_t slash = exe.rfind(platform::PATH_SEPARATOR);
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}
}  // namespace

std::string executableFolder() {
    std::string exe = platform::files().executablePath();
    if (exe.size() > EXE_NAME_MAX) exe.resize(EXE_NAME_MAX);
    return folderOf(exe);
}

std::string folderOfPath(const std::string& path) {
    // Either '/' or the platform's separator ends the folder part, whichever stands last.
    const size_t slash = path.find_last_of(std::string("/") + platform::PATH_SEPARATOR);
    if (slash == std::string::npos) return {};
    // A file directly below the root keeps the separator: "/a.log" gives "/", since an empty
    // result would mean no folder.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string wholeExecutableFolder() { return folderOf(platform::files().executablePath()); }

std::string profileStringFromText(const std::string& text, const char* section, const char* key, const char* def,
                                  int size) {
    std::string v;
    if (!findValue(text, section, key, v)) v = def ? def : "";
    // The default is cut as well: size 260 leaves at most 259 bytes. A size of 0 or less means no
    // cut.
    if (size > 0 && v.size() > static_cast<size_t>(size - 1)) v.resize(static_cast<size_t>(size - 1));
    return v;
}

int32_t profileIntFromText(const std::string& text, const char* section, const char* key, int32_t def) {
    std::string v;
    if (!findValue(text, section, key, v) || v.empty()) return def;
    const char* p = v.c_str();
    bool neg = false;
    // One sign is taken; in "+-5" the '-' is then no digit, so the result is 0.
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    int64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p++ - '0');
        // The cap also keeps n * 10 within 64 bits however many digits follow. "3000000000" comes
        // out as -1294967296, and anything above 4294967295 as -1.
        if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;  // saturate; the value is then cut to 32 bits
    }
    return static_cast<int32_t>(static_cast<uint32_t>(neg ? -n : n));
}

std::string readProfileString(const char* section, const char* key, const char* def, int size,
                              const std::string& path) {
    return profileStringFromText(readWholeFile(path), section, key, def, size);
}

int32_t readProfileInt(const char* section, const char* key, int32_t def, const std::string& path) {
    return profileIntFromText(readWholeFile(path), section, key, def);
}

bool setProfileStrings(std::string& text, const std::vector<ProfileEntry>& entries) {
    // All entries are checked before the first edit, so a bad one late in the list cannot leave
    // the text half changed.
    for (const ProfileEntry& e : entries)
        if (!writableNames(e)) return false;
    // New lines end as the file's first line does.
    const size_t firstBreak = text.find('\n');
    const std::string eol = firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r'
                                ? "\r\n"
                                : "\n";
    for (const ProfileEntry& e : entries) {
        const std::string value = writtenValue(e.value);
        // Searched anew for each entry because earlier edits move the offsets. Of two keys for a
        // missing section, the first adds the section and the second is then placed in it.
        const KeyPlace place = findKeyPlace(text, e.section, e.key);
        if (place.keyFound) {
            // The line keeps what stands before the value (its indent, the
            // key's spelling, the blanks after '=') and its '\r'.
            const std::string line = text.substr(place.keyBegin, place.keyEnd - place.keyBegin);
            // findKeyPlace only reports lines with '=', so find succeeds here. Setting COM4 on "
            // Port = COM3" gives "  Port = COM4".
            size_t at = line.find('=') + 1;
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
            const bool cr = !line.empty() && line.back() == '\r';
            text.replace(place.keyBegin, line.size(), line.substr(0, at) + value + (cr ? "\r" : ""));
        } else if (place.sectionFound) {
            size_t at = place.afterSection;
            // Inserting before the '\r' lets the old line end close the new line: "x=1\r\n" with
            // y=2 added becomes "x=1\r\ny=2\r\n". If the section's last line had no end, the new
            // one has none either.
            if (at > 0 && text[at - 1] == '\r') --at;
            text.insert(at, eol + e.key + '=' + value);
        } else {
            // Closes an unfinished last line first, then leaves one blank line before the new
            // section; an empty text gets neither.
            if (!text.empty() && text.back() != '\n') text += eol;
            if (!text.empty()) text += eol;
            text += '[' + e.section + ']' + eol + e.key + '=' + value + eol;
        }
    }
    return true;
}

ProfileWrite writeProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "no settings file (its folder's name is too long)";
        return ProfileWrite::NoFile;
    }
    platform::FileSystem& fs = platform::files();
    // A link is read and written through: the file it leads to is the settings.
    const std::string target = fs.followLinks(path);
    if (target.empty()) {
        why = path + ": Too many levels of symbolic links";
        return ProfileWrite::Unreadable;
    }
    std::string text;
    // A missing file is no error: the text stays empty and the write below creates it.
    const bool existed = fs.kind(target) != platform::PathKind::Missing;
    if (existed) {
        const int64_t size = fs.size(target);
        auto f = fs.openRead(target);
        // A file that exists but cannot be read must stop the write, as going on with empty text
        // would replace the user's settings with just these entries.
        if (!f || size < 0) {
            why = path + ": " + fs.lastError();
            return ProfileWrite::Unreadable;
        }
        if (static_cast<uint64_t>(size) > PROFILE_SIZE_LIMIT) {
            why = path + ": larger than a settings file may be";
            return ProfileWrite::Unreadable;
        }
        char buf[4096];
        for (;;) {
            const long n = f->read(buf, sizeof buf);
            if (n < 0) {
                why = path + ": " + fs.lastError();
                return ProfileWrite::Unreadable;
            }
            if (n == 0) break;
            text.append(buf, static_cast<size_t>(n));
            // Checked again while reading, because the file may have grown since its size was
            // asked.
            if (text.size() > PROFILE_SIZE_LIMIT) {
                why = path + ": larger than a settings file may be";
                return ProfileWrite::Unreadable;
            }
        }
    }
    // Taken from the raw bytes before decoding removes the mark, and kept so that encodeText can
    // restore the same form. A missing file counts as Plain.
    const TextForm form = formOf(text);
    text = decodeText(text, form);
    const std::string before = text;
    if (!setProfileStrings(text, entries)) {
        why = path + ": a name or value that cannot be written";
        return ProfileWrite::BadName;
    }
    // The decoded texts are compared. A missing file is written even when the entries change
    // nothing.
    if (existed && text == before) return ProfileWrite::Unchanged;
    // An installed program's settings folder is made when first written (a
    // folder that cannot be made is told by the write below).
    const size_t slash = target.rfind(platform::PATH_SEPARATOR);
    if (slash != std::string::npos && slash > 0 && !fs.exists(target.substr(0, slash)))
        fs.makeFolders(target.substr(0, slash));
    platform::OutputFile out;
    text = encodeText(text, form);
    if (!out.open(path) || !out.write(text.data(), text.size()) || !out.commit()) {
        why = out.error();
        return ProfileWrite::NotWritten;
    }
    return ProfileWrite::Written;
}

namespace zor {

int32_t Settings::buildSettingsPath() const {
    // The quick way once built: this acquire pairs with the release below, so whoever sees true
    // also sees the finished strings. The flag is tested again under the lock because another
    // thread may have built them during the wait.
    if (built_.load(std::memory_order_acquire)) return 1;
    std::lock_guard<std::mutex> lk(mu_);
    if (built_.load(std::memory_order_relaxed)) return 1;
    exeDir_ = executableFolder();
    const platform::DataFolders folders = platform::chooseDataFolders(exeDir_, DATA_FOLDER_NAME);
    // Set before the length test, so the data folder is known even when the settings path is
    // refused.
    dataDir_ = folders.state;
    // A folder name of 237 bytes passes and one of 238 is refused; built_ then stays false.
    if (folders.settings.size() + 12 >= 250) {
        iniPath_.clear();
        return 2;
    }
    iniPath_ = folders.settings + platform::PATH_SEPARATOR + SETTINGS_FILE_NAME;
    // Must come after the strings are filled, since a true flag lets other threads skip the lock
    // in buildSettingsPath.
    built_.store(true, std::memory_order_release);
    return 0;
}

// Does not build the paths itself, so it gives "" until buildSettingsPath has run.
std::string Settings::exeDirectory() const {
    std::lock_guard<std::mutex> lk(mu_);
    return exeDir_;
}

std::string Settings::settingsPath() const {
    std::lock_guard<std::mutex> lk(mu_);
    return iniPath_;
}

std::string Settings::dataFolder() const {
    // Called before the lock is taken: it locks mu_ itself, and a std::mutex must not be locked
    // twice by one thread.
    buildSettingsPath();
    std::lock_guard<std::mutex> lk(mu_);
    return dataDir_;
}

std::string Settings::foldersInUse() const {
    buildSettingsPath();
    std::lock_guard<std::mutex> lk(mu_);
    return "Settings: " + (iniPath_.empty() ? std::string("none (the folder's name is too long)") : iniPath_) +
           "; logs and FileCopy.bin: " + (dataDir_.empty() ? std::string("none (no home folder)") : dataDir_);
}

// With no settings path the text read is empty, so lastSeen comes back unchanged.
int32_t Settings::readUdpPort(int32_t lastSeen) const {
    buildSettingsPath();
    return readProfileInt("Orvane", "UdpPort", lastSeen, settingsPath());
}

std::string Settings::readIpAddr() const {
    buildSettingsPath();
    return readProfileString("Orvane", "IpAddr", "127.0.0.1", IP_ADDR_SIZE, settingsPath());
}

std::string Settings::readProgramPath() const {
    buildSettingsPath();
    return readProfileString("Orvane", "ProgramPath", "", PROGRAM_PATH_SIZE, settingsPath());
}

std::string Settings::readAdapterPort() const {
    buildSettingsPath();
    return readProfileString("Adapter", "Port", "", PROGRAM_PATH_SIZE, settingsPath());
}

std::string Settings::readText() const {
    buildSettingsPath();
    return readWholeFile(settingsPath());
}

std::string Settings::readString(const char* section, const char* key, const char* def) const {
    buildSettingsPath();
    return readProfileString(section, key, def, PROGRAM_PATH_SIZE, settingsPath());
}

std::string Settings::lastFolder(const char* key) const { return readString(FOLDERS_SECTION, key); }

ProfileWrite Settings::rememberFolderOf(const char* key, const std::string& chosenFile) const {
    const std::string folder = folderOfPath(chosenFile);
    // A bare file name tells no folder, so the remembered one stays and the file is not touched.
    if (folder.empty()) return ProfileWrite::Unchanged;
    return write({{FOLDERS_SECTION, key, folder}});
}

ProfileWrite Settings::write(const std::vector<ProfileEntry>& entries, std::string* why) const {
    buildSettingsPath();
    // Held from the read to the commit; otherwise two writers could start from the same text and
    // the later one would drop the other's keys. It is separate from mu_, which settingsPath takes
    // below, so the path getters need not wait for the disk.
    std::lock_guard<std::mutex> lk(writeMu_);
    std::string said;
    const ProfileWrite r = writeProfileStrings(entries, settingsPath(), said);
    // Set on success too, then to an empty string, so an old reason does not linger with the
    // caller.
    if (why) *why = said;
    return r;
}

}  // namespace zor
