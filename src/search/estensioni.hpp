#pragma once

// The two extension tables of the scan and the tests built on them.

#include <array>
#include <optional>
#include <string_view>

namespace velmasta::search {

// Files the program organises: the scan records them.
inline constexpr std::array<std::string_view, 84> KNOWN_EXTENSIONS = {
    "pdf",  "doc",    "docx", "xls",  "xlsx",     "ppt",      "pptx", "txt",  "rtf",   "odt",
    "ods",  "odp",    "odg",  "csv",  "md",       "markdown", "tex",  "epub", "mobi",  "djvu",
    "json", "xml",    "yaml", "yml",  "ics",      "vcf",      "jpg",  "jpeg", "png",   "gif",
    "bmp",  "tiff",   "webp", "heic", "avif",     "jfif",     "svg",  "ico",  "psd",   "ai",
    "indd", "sketch", "fig",  "xd",   "afdesign", "afphoto",  "raw",  "dng",  "cr2",   "nef",
    "arw",  "orf",    "rw2",  "dwg",  "dxf",      "stl",      "obj",  "3mf",  "blend", "mp4",
    "mov",  "avi",    "mkv",  "wmv",  "m4v",      "webm",     "mpg",  "mpeg", "3gp",   "mp3",
    "wav",  "flac",   "m4a",  "aac",  "ogg",      "wma",      "opus", "aiff", "mid",   "zip",
    "rar",  "7z",     "tar",  "gz"};

// System, program, configuration and temporary files: neither recorded nor reported.
inline constexpr std::array<std::string_view, 48> SYSTEM_EXTENSIONS = {
    "exe",      "dll",    "sys", "msi",        "cab",  "bat",     "cmd",      "ps1",
    "com",      "scr",    "ini", "cfg",        "conf", "reg",     "log",      "tmp",
    "temp",     "bak",    "old", "swp",        "lnk",  "url",     "lock",     "pid",
    "db",       "sqlite", "dat", "idx",        "pak",  "bin",     "dmp",      "etl",
    "manifest", "pdb",    "o",   "a",          "lib",  "so",      "dylib",    "class",
    "pyc",      "pyo",    "map", "crdownload", "part", "partial", "download", "opdownload"};

// Both tests first trim white space, drop leading dots and lower-case the text.
bool is_known_extension(std::string_view estensione);
bool is_unhandled_extension(std::string_view estensione);

// The text after the last dot of a file name; none when there is no dot, when the only dot
// is the first character (".gitignore"), or for "..". "notes." has the empty extension.
std::optional<std::string_view> estensione_del_nome(std::string_view nome);

}  // namespace velmasta::search
