#include "tests/test_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "support/textcodec.h"

namespace glossmith::test {

namespace fs = std::filesystem;

TTempDir::TTempDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("glossmith-test-" + std::to_string(rd()));
        if (fs::create_directory(candidate)) {
            FPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    // Give back write access that a test may have taken away, then remove.
    for (auto it = fs::recursive_directory_iterator(FPath, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(FPath, ec);
}

namespace {

void Put16(std::string& s, std::uint16_t v)
{
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
}

void Put32(std::string& s, std::uint32_t v)
{
    Put16(s, static_cast<std::uint16_t>(v >> 16));
    Put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
}

}  // namespace

std::string DataFileBytes(std::int32_t count, const std::vector<TEntrySpec>& entries, const std::string& tail)
{
    std::string s = "HDR1";
    s += '\x12';
    s += '\x34';
    Put32(s, static_cast<std::uint32_t>(count));
    for (const TEntrySpec& e : entries) {
        const std::string fill(2, static_cast<char>(e.fill));
        Put32(s, static_cast<std::uint32_t>(e.itemId));
        Put16(s, e.length);
        s += fill + fill + fill;
        Put16(s, e.lengthBlock);
        s += fill + fill + fill;
        Put32(s, static_cast<std::uint32_t>(e.offset));
        s += fill + fill + fill + fill + fill + fill;
    }
    return s + tail;
}

std::string WellFormedDataFile(const std::vector<std::string>& texts)
{
    std::vector<TEntrySpec> entries;
    std::string block;
    const std::size_t start = 10 + 36 * texts.size() + 4;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        TEntrySpec e;
        e.itemId = static_cast<std::int32_t>(1000 + i);
        e.length = static_cast<std::uint16_t>(UTF16Length(texts[i]));
        e.lengthBlock = static_cast<std::uint16_t>(texts[i].size());
        e.offset = static_cast<std::int32_t>(start + block.size());
        e.fill = static_cast<std::uint8_t>(0x40 + i);
        entries.push_back(e);
        block += texts[i];
        block += '\0';
    }
    const std::string marker = "\x0A\x0B\x0C\x0D";
    return DataFileBytes(static_cast<std::int32_t>(texts.size()), entries, marker + block + marker);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

TRunResult Run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd)
{
    const fs::path outFile = fs::temp_directory_path() / ("glossmith-run-out-" + std::to_string(::getpid()));
    const fs::path errFile = fs::temp_directory_path() / ("glossmith-run-err-" + std::to_string(::getpid()));
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<std::string> words = CommandLine(program, args);
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    TRunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFile(outFile);
    r.err = ReadFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return r;
}

std::string CliPath()
{
    const char* chosen = std::getenv("GLOSSMITH_CLI");
    return chosen != nullptr && *chosen != '\0' ? chosen : GLOSSMITH_CLI_PATH;
}

std::string BuiltCliPath()
{
    return GLOSSMITH_CLI_PATH;
}

std::vector<std::string> CliPrefix()
{
    std::vector<std::string> words;
    const char* prefix = std::getenv("GLOSSMITH_CLI_PREFIX");
    std::istringstream in(prefix != nullptr ? prefix : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool CliIsWindows()
{
    const std::string path = CliPath();
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}

std::string Shown(std::string path)
{
    if (CliIsWindows())
        std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::vector<std::string> CommandLine(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    if (program == CliPath())
        words = CliPrefix();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

}  // namespace glossmith::test
