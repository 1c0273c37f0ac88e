/*
 * Packs files into a ZIP archive as the "a" command asks. ParseCommandLine turns the arguments
 * into a TArchiveCommand. WriteArchive then resolves the archive and every named file against the
 * canonical current folder. Collect gathers the TEntry list, which is sorted by name and has its
 * duplicates removed. The list is written through libzip into a handle that is discarded on any
 * failure, so only a successful zip_close leaves a file.
 */
#include "Archiver.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace pw::morz {

namespace {

// Switches the callers pass that change nothing here: background priority
// and the silenced console belong to a windowed system.
bool IsIgnoredSwitch(const std::string& s)
{
    // "-inul" is also checked by name in ParseCommandLine before this test, where it sets Quiet,
    // so it never reaches here.
    return s == "-ibck" || s == "-inul" || s == "-y";
}

// One archive member. Name is what gets stored, and Source is the file whose bytes go into it.
struct TEntry {
    std::string Name; // relative, '/'-separated; directories end in '/'
    fs::path Source;  // empty for a directory
};

// True when path lies inside folder (both canonical).
bool IsInside(const fs::path& path, const fs::path& folder)
{
    // The paths are compared component by component, not by characters. Base /a/b holds /a/b/c,
    // because all of folder's components match. It does not hold /a/bc, because "bc" differs from
    // "b".
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

std::string RelativeName(const fs::path& path, const fs::path& base)
{
    return path.lexically_relative(base).generic_string();
}

void Collect(const fs::path& start, const fs::path& base, const fs::path& archive, bool recurse,
             std::vector<TEntry>& entries)
{
    std::error_code ec;
    const auto status = fs::status(start, ec);
    // A failed status call and a missing path get the same message.
    if (ec || !fs::exists(status))
        throw TArchiveError("No such file: " + start.string());
    if (fs::is_regular_file(status)) {
        // If the archive does not exist yet, equivalent fails, sets ec and returns false, so the
        // file is still added. Only the archive being written is left out.
        if (!fs::equivalent(start, archive, ec))
            entries.push_back({RelativeName(start, base), start});
        return;
    }
    if (!fs::is_directory(status))
        throw TArchiveError("Not a file or folder: " + start.string());

    // Links met while walking are skipped: they could loop or lead outside
    // the folder being packed.
    const auto options = fs::directory_options::none;
    // Shared by the recursive and flat walks. The archive is excluded here as well, because it may
    // lie inside the folder being packed.
    auto add = [&](const fs::directory_entry& item) {
        const fs::path path = item.path();
        if (item.is_symlink())
            return;
        if (item.is_regular_file()) {
            if (!fs::equivalent(path, archive, ec))
                entries.push_back({RelativeName(path, base), path});
        } else if (item.is_directory() && fs::is_empty(path, ec) && !ec) {
            // An empty folder keeps its place in the tree.
            entries.push_back({RelativeName(path, base) + "/", {}});
        }
    };
    // The directory iterators throw filesystem_error, for example on a folder they cannot open.
    // That error is turned into TArchiveError so callers see one error type.
    try {
        if (recurse) {
            for (const auto& item : fs::recursive_directory_iterator(start, options))
                add(item);
        } else {
            // Without -r only the folder's own files are taken. Subfolders are skipped, even empty
            // ones.
            for (const auto& item : fs::directory_iterator(start, options))
                if (!item.is_directory())
                    add(item);
        }
    } catch (const fs::filesystem_error& e) {
        throw TArchiveError(std::string("Cannot read the folder: ") + e.what());
    }
}

std::string ZipMessage(zip_t* archive)
{
    return zip_strerror(archive);
}

} // namespace

TArchiveCommand ParseCommandLine(const std::vector<std::string>& args)
{
    if (args.empty() || args[0] != "a")
        throw TArchiveError("Usage: morz.dll a [-r] [-m0..-m5] [-ibck] [-inul] archive.zip [file...]");
    TArchiveCommand command;
    std::size_t i = 1;
    // Switches are read only up to the first argument that does not start with '-'. A lone "-"
    // counts as a name, so it becomes the archive.
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& s = args[i];
        if (s == "-r") {
            command.Recurse = true;
        } else if (s.size() == 3 && s[1] == 'm' && s[2] >= '0' && s[2] <= '5') {
            // Only -m0 to -m5 match this test. "-m6" or "-m" fall through to the unknown-switch
            // error.
            command.Method = s[2] - '0';
        } else if (s == "-inul") {
            command.Quiet = true;
        } else if (!IsIgnoredSwitch(s)) {
            throw TArchiveError("Unknown switch: " + s);
        }
    }
    if (i >= args.size() || args[i].empty())
        throw TArchiveError("No archive named");
    command.Archive = args[i++];
    for (; i < args.size(); ++i) {
        if (args[i].empty())
            throw TArchiveError("An empty file name was given");
        command.Files.push_back(args[i]);
    }
    return command;
}

std::size_t WriteArchive(const TArchiveCommand& command, const fs::path& currentFolder)
{
    std::error_code ec;
    // The base is made canonical so that IsInside and the stored names compare like with like.
    const fs::path base = fs::canonical(currentFolder, ec);
    if (ec)
        throw TArchiveError("Cannot read the current folder: " + currentFolder.string());
    // weakly_canonical is used because the archive usually does not exist yet.
    const fs::path archive = fs::weakly_canonical(base / command.Archive, ec);
    if (ec)
        throw TArchiveError("Bad archive name: " + command.Archive);

    std::vector<TEntry> entries;
    // With no files named, the current folder is packed, and it is walked recursively only under
    // -r.
    if (command.Files.empty()) {
        Collect(base, base, archive, command.Recurse, entries);
    } else {
        for (const std::string& file : command.Files) {
            const fs::path path = fs::weakly_canonical(base / file, ec);
            // Names are stored relative to the current folder, so a file
            // outside it would have no name in the archive.
            if (ec || !IsInside(path, base) || path == base)
                throw TArchiveError("Not inside the current folder: " + file);
            // A named folder is always walked recursively, with or without -r.
            Collect(path, base, archive, true, entries);
        }
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
    // The list is already sorted, so unique keeps the first of each name. This drops a file that
    // was named twice, or one reached both directly and through its folder.
    entries.erase(
        std::unique(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Name == b.Name; }),
        entries.end());
    if (entries.empty())
        throw TArchiveError("Nothing to pack");

    int error = 0;
    // ZIP_TRUNCATE makes the close replace any existing archive of that name.
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const std::string message = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw TArchiveError("Cannot create " + archive.string() + ": " + message);
    }
    // Until zip_close succeeds nothing is on disk; discarding leaves no file.
    std::unique_ptr<zip_t, void (*)(zip_t*)> guard(za, [](zip_t* z) { zip_discard(z); });

    // The default Method of -1 also selects deflate.
    const zip_int32_t method = command.Method == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    // Level 1 to 9 is scaled from -m1 to -m5: 1*9/5=1, 2*9/5=3, 3*9/5=5, 4*9/5=7, 5*9/5=9. The
    // default, -1, gives 0, which libzip takes as its default level.
    const zip_uint32_t level = command.Method > 0 ? static_cast<zip_uint32_t>(command.Method * 9 / 5) : 0;
    std::size_t files = 0;
    for (const TEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.Source.empty()) {
            index = zip_dir_add(za, entry.Name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_file(za, entry.Source.c_str(), 0, -1);
            if (!source)
                throw TArchiveError("Cannot read " + entry.Source.string() + ": " + ZipMessage(za));
            index = zip_file_add(za, entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // A source that zip_file_add did not accept still belongs to the caller and must be
            // freed here. Once it is added, the archive owns it.
            if (index < 0) {
                zip_source_free(source);
            } else if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), method, level) < 0) {
                throw TArchiveError("Cannot set the compression of " + entry.Name + ": " + ZipMessage(za));
            }
            // Counts files only, not directory entries. The error for index < 0 is raised just
            // below.
            ++files;
        }
        if (index < 0)
            throw TArchiveError("Cannot add " + entry.Name + ": " + ZipMessage(za));
    }
    // Files are actually read during zip_close. A failing close leaves the handle open, so the
    // guard still discards it.
    if (zip_close(za) < 0)
        throw TArchiveError("Cannot write " + archive.string() + ": " + ZipMessage(za));
    // Released because zip_close has already freed the handle, and discarding it again must not
    // happen.
    guard.release();
    return files;
}

} // namespace pw::morz
