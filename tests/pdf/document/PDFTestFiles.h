#pragma once

// Small PDF files written with their real offsets, a scratch folder and the
// command runner that the document tests use to ask qpdf and pdfinfo.

#include "pdf/document/PDFContext.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace pw::test {

class TPDFFileBuilder {
public:
    explicit TPDFFileBuilder(std::string header = "%PDF-1.4\n") : Bytes(std::move(header)) {}

    int64_t Here() const { return static_cast<int64_t>(Bytes.size()); }

    // "n 0 obj", the body, "endobj"; the entry goes into the next table.
    void Object(int number, const std::string& body, int generation = 0)
    {
        Offsets[number] = {Here(), generation};
        Bytes += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    }

    // A stream object with the right /Length; extra holds more dictionary entries.
    void Stream(int number, const std::string& data, const std::string& extra = "")
    {
        Object(number,
               "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream");
    }

    // One table of entries 0 to the highest object (missing ones free),
    // the trailer and the end of the file.
    void Finish(const std::string& trailerEntries)
    {
        int highest = 0;
        for (const auto& [number, entry] : Offsets)
            highest = std::max(highest, number);
        const int64_t xref = Here();
        Bytes += "xref\n0 " + std::to_string(highest + 1) + "\n";
        for (int i = 0; i <= highest; ++i) {
            char line[32];
            auto it = Offsets.find(i);
            if (it == Offsets.end())
                std::snprintf(line, sizeof line, "%010d %05d f\r\n", 0, i == 0 ? 65535 : 0);
            else
                std::snprintf(line, sizeof line, "%010lld %05d n\r\n", static_cast<long long>(it->second.first),
                              it->second.second);
            Bytes += line;
        }
        Bytes += "trailer\n<< /Size " + std::to_string(highest + 1) + " " + trailerEntries + " >>\nstartxref\n" +
                 std::to_string(xref) + "\n%%EOF\n";
    }

    std::string Bytes;
    std::map<int, std::pair<int64_t, int>> Offsets;
};

// A folder of its own under the system's temporary folder, removed at the end.
class TScratchFolder {
public:
    TScratchFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "pw-pdfdoc-XXXXXX").string();
        if (mkdtemp(name.data()))
            FPath = name;
    }
    ~TScratchFolder()
    {
        std::error_code ignored;
        if (!FPath.empty())
            std::filesystem::remove_all(FPath, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::string& name) const { return FPath / name; }

private:
    std::filesystem::path FPath;
};

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return std::move(content).str();
}

// Runs a shell command; its exit code, and what it printed to output.
inline int RunCommand(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a warning of the job holds the text.
inline bool HasWarning(const pw::pdf::TPDFContext& context, const std::string& part)
{
    for (const pw::pdf::TPDFWarning& warning : context.Warnings())
        if (warning.Message.find(part) != std::string::npos)
            return true;
    return false;
}

inline std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace pw::test
