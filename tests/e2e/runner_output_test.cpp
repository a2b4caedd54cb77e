// plugin-host writes what it was asked to write, and nothing else: special
// files are written, not replaced; links are followed; the input is never an
// output; a failed or interrupted run leaves nothing behind.

#include "tests/support/HostRun.h"
#include "tests/support/OpenFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#  include <csignal>
#  include <fcntl.h>
#  include <pwd.h>
#  include <sys/stat.h>
#  include <sys/resource.h>
#  include <sys/socket.h>
#  include <sys/sysmacros.h>
#  include <sys/un.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace host_run;

namespace {

class OutputTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        m_input = Write("in.csv", WalkCsv(60));
        m_expected = Host(Quoted(m_input)).out;
        ASSERT_FALSE(m_expected.empty());
    }

    // Files in the work folder other than the input and the captured streams.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir())) {
            const std::string name = e.path().filename().string();
            if (name != "in.csv" && name != "stdout.txt" && name != "stderr.txt")
                names.push_back(name);
        }
        return names;
    }

#if !defined(_WIN32)
    // plugin-host run with `prefix` before it (e.g. a command that runs it as
    // another user); the output streams go to files that user may write.
    Outcome RunAs(const std::string& prefix, const fs::path& program, const std::string& args) const
    {
        const fs::path out = Dir() / "as-stdout.txt";
        const fs::path err = Dir() / "as-stderr.txt";
        const int status = std::system((prefix + Quoted(program) + " " + args + " > " + Quoted(out) + " 2> " +
                                        Quoted(err)).c_str());
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }
#endif

    fs::path m_input;
    std::string m_expected;
};

TEST_F(OutputTest, DashIsStandardOutput)
{
    const Outcome r = Host(Quoted(m_input) + " -o -");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, m_expected);
    EXPECT_TRUE(Leftovers().empty());
}

// Names of the input, or of one file twice, are refused before anything is
// read or written, however they are spelt.
TEST_F(OutputTest, TheInputIsNeverAnOutput)
{
    const std::string before = Slurp(m_input);
    struct Case {
        const char* what;
        std::string args;
        const char* message;
    };
    std::vector<Case> cases = {
        {"-o the input", "-o " + Quoted(m_input), "is the input file"},
        {"--svg the input", "--svg " + Quoted(m_input), "is the input file"},
        {"another spelling", "-o " + Quoted(Dir() / "." / "in.csv"), "is the input file"},
        {"two outputs, one file", "-o " + Quoted(Dir() / "out.csv") + " --svg " + Quoted(Dir() / "sub" / ".." / "out.csv"),
         "name the same file"},
        {"both on standard output", "-o - --svg -", "both name standard output"},
        {"the chart on standard output beside the CSV", "--svg -", "both name standard output"},
    };
#if !defined(_WIN32)
    fs::create_hard_link(m_input, Dir() / "hard.csv");
    fs::create_symlink(m_input, Dir() / "soft.csv");
    cases.push_back({"a hard link to it", "-o " + Quoted(Dir() / "hard.csv"), "is the input file"});
    cases.push_back({"a symbolic link to it", "-o " + Quoted(Dir() / "soft.csv"), "is the input file"});
#endif
    fs::create_directories(Dir() / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(Quoted(m_input) + " " + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Slurp(m_input), before);
        EXPECT_FALSE(fs::exists(Dir() / "out.csv"));
    }
#if !defined(_WIN32)
    // Standard input redirected from the file named as the output.
    const Outcome r = Host("- -o " + Quoted(m_input), m_input.string());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(m_input), before);
#endif
}

#if !defined(_WIN32)

TEST_F(OutputTest, SpecialFilesAreWrittenNotReplaced)
{
    // A FIFO: its reader gets the CSV, and it stays a FIFO.
    const fs::path fifo = Dir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Slurp(fifo); });
    const Outcome toFifo = Host(Quoted(m_input) + " -o " + Quoted(fifo));
    reader.join();
    EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err;
    EXPECT_EQ(received, m_expected);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

    // A device node, made here (never a system path): written, still a device.
    const fs::path node = Dir() / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const Outcome toDevice = Host(Quoted(m_input) + " -o " + Quoted(node));
        EXPECT_EQ(toDevice.exitCode, 0) << toDevice.err;
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(node)));
    } else {
        std::printf("no device node test: mknod needs privileges here\n");
    }
}

// A file named by digits alone is a file, whatever its folder: only the
// system's descriptor folders name descriptors.
TEST_F(OutputTest, AFileNamedByDigitsIsAFile)
{
    fs::create_directories(Dir() / "runs");
    for (const fs::path& output : {Dir() / "1", Dir() / "runs" / "2"}) {
        SCOPED_TRACE(output.string());
        const Outcome r = Host(Quoted(m_input) + " -o " + Quoted(output));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Slurp(output), m_expected);
    }
}

// A name for one of the caller's descriptors is that descriptor: written
// through it as the shell set it up (appended to after what the file held, a
// pipe read by its reader), never a new file renamed over the one behind it.
TEST_F(OutputTest, NamesOfTheCallersDescriptorsAreWrittenThrough)
{
    ASSERT_EQ(Host(Quoted(m_input) + " -o " + Quoted(Dir() / "ref.csv") + " --svg " + Quoted(Dir() / "ref.svg")).exitCode, 0);
    const std::string svg = Slurp(Dir() / "ref.svg");
    ASSERT_FALSE(svg.empty());
    struct Case {
        const char* what;
        std::string script; // run by bash in the work folder; P is plugin-host on the input
        const char* file;   // what it leaves there
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"standard output appended to", "P -o /dev/stdout >> log", "log", "earlier\n" + m_expected},
        {"a job's log, appended to by each command",
         "exec >> log; echo start; P -o /dev/stdout; echo end", "log", "earlier\nstart\n" + m_expected + "end\n"},
        {"the chart on standard error", "P -o out.csv --svg /dev/stderr 2>> log", "log", "earlier\n" + svg},
        {"descriptor 3", "P -o /dev/fd/3 3>> log", "log", "earlier\n" + m_expected},
        {"descriptor 4 through /proc", "P -o /proc/self/fd/4 4>> log", "log", "earlier\n" + m_expected},
        {"the thread's own folder", "P -o /proc/thread-self/fd/1 >> log", "log", "earlier\n" + m_expected},
        {"a link to /dev/stdout", "ln -s /dev/stdout to-stdout; P -o to-stdout >> log", "log", "earlier\n" + m_expected},
        {"a pipe", "{ P -o /dev/stdout; echo \"status $?\" > status; } | cat > log; cat status >> log", "log",
         m_expected + "status 0\n"},
        {"a process substitution", "P -o out.csv --svg >(cat > log); wait $!", "log", svg},
    };
    for (const std::string mode : {"", "--mode live "}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(mode + c.what);
            fs::remove(Dir() / "log");
            fs::remove(Dir() / "to-stdout");
            fs::remove(Dir() / "out.csv");
            Spit(Dir() / "log", "earlier\n");
            const std::string script = "cd " + Quoted(Dir()) + " && P() { " + Quoted(SAR_PLUGIN_HOST) + " " + mode +
                                       Quoted(m_input) + " \"$@\"; }\n" + c.script + "\n";
            Spit(Dir() / "script.sh", script);
            const int status = std::system(("bash " + Quoted(Dir() / "script.sh") + " 2> " + Quoted(Dir() / "err")).c_str());
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(Dir() / "err");
            EXPECT_EQ(Slurp(Dir() / c.file), c.expected);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir() / "log")));
            if (fs::exists(Dir() / "out.csv")) {
                EXPECT_EQ(Slurp(Dir() / "out.csv"), m_expected);
            }
        }
    }

    // Refused, before anything is read or written.
    struct Refusal {
        const char* what;
        std::string args;
        int exitCode;
        std::string message;
    };
    Spit(Dir() / "log", "earlier\n");
    fs::remove(Dir() / "out.csv");
    for (const Refusal& c : {
             Refusal{"a descriptor not open", "-o /dev/fd/7", 1, "cannot write '/dev/fd/7': descriptor 7 is not open"},
             Refusal{"one open for reading", "-o /dev/fd/3 3< log", 1,
                     "cannot write '/dev/fd/3': descriptor 3 is open for reading only"},
             Refusal{"the input file", "-o /dev/stdout >> " + Quoted(m_input), 2,
                     "-o '/dev/stdout' is the input file"},
             Refusal{"standard output twice", "-o /dev/stdout --svg /dev/fd/1 >> log", 2,
                     "-o and --svg both name standard output"},
             Refusal{"the CSV's standard output for the chart", "--svg /proc/self/fd/1 >> log", 2,
                     "the CSV output and --svg both name standard output"},
             Refusal{"one descriptor twice", "-o /dev/fd/3 --html /dev/fd/3 3>> log", 2,
                     "-o and --html both name descriptor 3"},
             // The lowest number the shell leaves free ($n): the CSV's new file.
             Refusal{"one plugin-host opened itself", "-o out.csv --svg /dev/fd/$n", 1,
                     "is one plugin-host opened itself, not one it was given"},
         }) {
        SCOPED_TRACE(c.what);
        const std::string before = Slurp(m_input);
        const int status = std::system(("cd " + Quoted(Dir()) +
                                        " && n=3 && while [ -e /proc/$$/fd/$n ]; do n=$((n + 1)); done && " +
                                        Quoted(SAR_PLUGIN_HOST) + " " + Quoted(m_input) + " " + c.args + " 2> err")
                                           .c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status;
        EXPECT_NE(Slurp(Dir() / "err").find(c.message), std::string::npos) << Slurp(Dir() / "err");
        EXPECT_EQ(Slurp(Dir() / "log"), "earlier\n");
        EXPECT_EQ(Slurp(m_input), before);
        EXPECT_FALSE(fs::exists(Dir() / "out.csv"));
    }
}

TEST_F(OutputTest, LinksAreFollowedAndPermissionsKept)
{
    struct Case {
        const char* what;
        std::string link;   // empty: no link, the output is `target`
        std::string target; // relative to the work folder
        bool exists;
        fs::perms mode;
    };
    // Live, the file is replaced at its first line and then grows in place.
    for (const std::string mode : {"", " --mode live"})
    for (const Case& c : {Case{"link to a file", "link.csv", "real/a.csv", true, fs::perms(0644)},
                          Case{"dangling link", "dangling.csv", "real/b.csv", false, fs::perms(0644)},
                          Case{"mode 600 file", "", "c.csv", true, fs::perms(0600)},
                          Case{"mode 640 behind a link", "d-link.csv", "real/d.csv", true, fs::perms(0640)},
                          Case{"set-group-ID file", "", "e.csv", true, fs::perms(02664)}}) {
        SCOPED_TRACE(c.what + mode);
        const fs::path target = Dir() / c.target;
        fs::create_directories(target.parent_path());
        fs::remove(target);
        if (c.exists) {
            Spit(target, "old\n");
            fs::permissions(target, c.mode);
        }
        fs::path output = target;
        if (!c.link.empty()) {
            output = Dir() / c.link;
            fs::remove(output);
            fs::create_symlink(fs::relative(target, Dir()), output);
        }
        const Outcome r = Host(Quoted(m_input) + mode + " -o " + Quoted(output));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Slurp(target), m_expected);
        if (!c.link.empty()) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(output)));
        }
        if (c.exists) {
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, c.mode);
        }
    }
    for (const auto& e : fs::recursive_directory_iterator(Dir()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

#if !defined(_WIN32)
// A replaced file keeps its owner and its group, also where only the group
// is another's (a file shared with a team): the new file is given both.
TEST_F(OutputTest, AReplacedFileKeepsItsGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another group here";
    for (const std::string mode : {"", " --mode live"}) {
        SCOPED_TRACE(mode);
        const fs::path target = Dir() / "shared.csv";
        Spit(target, "old\n");
        ASSERT_EQ(::chown(target.c_str(), ::geteuid(), 65534), 0) << std::strerror(errno);
        const Outcome r = Host(Quoted(m_input) + mode + " -o " + Quoted(target));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Slurp(target), m_expected);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_gid, 65534u);
    }
}
#endif

// Every failure to write names the path and the system's reason, and leaves
// nothing: no output, no temporary file, the old file as it was.
TEST_F(OutputTest, FailuresNameThePathAndTheReason)
{
    fs::create_directories(Dir() / "folder");
    Spit(Dir() / "kept.csv", "old\n");
    struct Case {
        const char* what;
        std::string args;
        std::string message;
    };
    for (const Case& c : {
             Case{"no such folder", "-o " + Quoted(Dir() / "none" / "x.csv"),
                  "cannot write '" + (Dir() / "none" / "x.csv").string() + "': No such file or directory"},
             Case{"a folder", "--svg " + Quoted(Dir() / "folder"), "': it is a directory"},
             Case{"a full device", "-o /dev/full", "cannot write '/dev/full': No space left on device"},
             Case{"a full device after a good file", "-o " + Quoted(Dir() / "kept.csv") + " --svg /dev/full",
                  "No space left on device"},
         }) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(Quoted(m_input) + " " + c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(Dir() / "kept.csv"), "old\n");
        for (const auto& e : fs::recursive_directory_iterator(Dir()))
            EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

// The plug-in and the outputs are checked before the input is read: with an
// input that never arrives (a FIFO nobody writes), a bad plug-in or output
// must still end the run.
TEST_F(OutputTest, FailsBeforeReadingTheInput)
{
    const fs::path fifo = Dir() / "never";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& args : {"--plugin " + Quoted(Dir() / "none.so"), "-o " + Quoted(Dir() / "none" / "x.csv")}) {
        SCOPED_TRACE(args);
        // timeout ends a run that waits for the input (status 124), far
        // later than a loaded machine takes to fail.
        const fs::path err = Dir() / "stderr.txt";
        const int status = std::system(("timeout 180 " + Quoted(SAR_PLUGIN_HOST) + " " + args + " " + Quoted(fifo) +
                                        " 2> " + Quoted(err)).c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << status << (WIFEXITED(status) && WEXITSTATUS(status) == 124 ? ": still waiting for the input after 180 s" : "");
        EXPECT_NE(Slurp(err).find("plugin-host: error: cannot "), std::string::npos) << Slurp(err);
    }
}

// plugin-host started with `args`, standard input and error as given; in
// the child, before it runs: the environment `env` added, a file size limit
// (0: none), no core files.
struct ChildOptions {
    std::vector<std::pair<std::string, std::string>> env;
    rlim_t fileSizeLimit = 0;
    std::string stdinPath;
};

pid_t Spawn(const std::vector<std::string>& args, const ChildOptions& options = {})
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    SignalsAsAFreshProcessHasThem();
    for (const auto& [name, value] : options.env)
        ::setenv(name.c_str(), value.c_str(), 1);
    // A preloaded library comes before the sanitizer's run time.
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (options.fileSizeLimit > 0) {
        const rlimit size{options.fileSizeLimit, options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 2);
    if (!options.stdinPath.empty()) {
        const int in = ::open(options.stdinPath.c_str(), O_RDONLY);
        ::dup2(in, 0);
    }
    ExecPluginHost(args);
}

// The files `pid` holds open for writing in `folder`, unnamed ones included
// (the system shows those as "folder/#inode (deleted)").
std::size_t FilesOpenIn(pid_t pid, const fs::path& folder)
{
    std::size_t count = 0;
    std::error_code error;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(e.path(), error).string();
        if (!error && target.rfind(folder.string() + "/", 0) == 0 && target.find("fifo") == std::string::npos)
            ++count;
    }
    return count;
}

// The size of the largest file `pid` holds open in `folder`.
std::uintmax_t LargestOpenIn(pid_t pid, const fs::path& folder)
{
    std::uintmax_t largest = 0;
    std::error_code error;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(e.path(), error).string();
        if (!error && target.rfind(folder.string() + "/", 0) == 0) {
            struct stat st {};
            if (::stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
                largest = std::max<std::uintmax_t>(largest, static_cast<std::uintmax_t>(st.st_size));
        }
    }
    return largest;
}

int WaitStatus(pid_t child)
{
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
}

// Outputs written through unnamed temporary files, and (preloading a
// library that refuses O_TMPFILE, as some file systems do) through named
// ones.
struct Writing {
    const char* what;
    bool named;
};
const Writing kWritings[] = {{"unnamed temporary files", false}, {"named temporary files", true}};

ChildOptions Options(const Writing& w)
{
    ChildOptions o;
    if (w.named) {
        o.env.emplace_back("LD_PRELOAD", PreloadedShim());
        o.env.emplace_back("SAR_SHIM_NO_TMPFILE", "1");
    }
    return o;
}

class KilledRunTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        m_csv = Dir() / "out.csv";
        m_svg = Dir() / "out.svg";
        Reset();
    }

    void Reset() const
    {
        Spit(m_csv, "old csv\n");
        Spit(m_svg, "old svg\n");
    }

    // Files in the folder besides the input, the old outputs and the FIFO.
    std::vector<std::string> Strays() const
    {
        std::vector<std::string> names;
        for (const std::string& name : Leftovers())
            if (name != "out.csv" && name != "out.svg" && name != "fifo")
                names.push_back(name);
        return names;
    }

    void ExpectOldOutputs() const
    {
        EXPECT_EQ(Slurp(m_csv), "old csv\n");
        EXPECT_EQ(Slurp(m_svg), "old svg\n");
    }

    fs::path m_csv;
    fs::path m_svg;
};

// A live run killed while it writes a large output, by every signal that
// ends a process without letting it finish (SIGINT, SIGTERM and SIGHUP let
// a live run finish: below, in batch mode): the old chart stays as it was
// (or as a redraw left it, whole), the CSV - written in place, as a live
// run's is - holds the lines written so far (whole, but where SIGKILL cut
// a write short), and nothing else is left, but for the named file a
// SIGKILL cannot remove - which never blocks a later run.
TEST_F(KilledRunTest, KilledWhileWritingLeavesNothing)
{
    const fs::path fifo = Dir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Rows enough that the CSV output passes 256 KiB.
    std::string rows = WalkCsv(8000);
    rows = rows.substr(rows.find('\n') + 1);
    const std::string whole = Host(Quoted(Write("whole.csv", "Date,High,Low\n" + rows))).out;
    fs::remove(Dir() / "whole.csv");
    const std::vector<int> signals = {SIGKILL, SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                                      SIGPROF, SIGXCPU,   SIGXFSZ, SIGPIPE, SIGIO,    SIGPWR,
                                      SIGSTKFLT, SIGRTMIN, SIGRTMAX};
    for (const Writing& w : kWritings) {
        for (const int signal : signals) {
            SCOPED_TRACE(std::string(w.what) + ", signal " + std::to_string(signal));
            const pid_t child = Spawn({"--mode", "live", fifo.string(), "-o", m_csv.string(), "--svg", m_svg.string()},
                                      Options(w));
            ASSERT_GT(child, 0);
            const int feed = ::open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(feed, 0);
            const std::string text = "Date,High,Low\n" + rows;
            ASSERT_EQ(::write(feed, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            EXPECT_TRUE(WaitFor([&] { return LargestOpenIn(child, Dir()) > (256u << 10); }));
            EXPECT_EQ(FilesOpenIn(child, Dir()), 2u);
            ::kill(child, signal);
            const int status = WaitStatus(child);
            ::close(feed);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            const std::string csv = Slurp(m_csv);
            EXPECT_GT(csv.size(), 256u << 10);
            EXPECT_EQ(whole.compare(0, csv.size(), csv), 0);
            if (signal != SIGKILL) {
                EXPECT_EQ(csv.back(), '\n');
            }
            const std::string svg = Slurp(m_svg);
            EXPECT_TRUE(svg == "old svg\n" || (svg.rfind("<svg", 0) == 0 && svg.find("</svg>") != std::string::npos));
            const std::vector<std::string> strays = Strays();
            if (w.named && signal == SIGKILL) {
                EXPECT_EQ(strays.size(), 1u);
                for (const std::string& name : strays)
                    EXPECT_NE(name.find(".tmp-"), std::string::npos) << name;
                // A later run is not stopped by them.
                const Outcome again = Host(Quoted(m_input) + " -o " + Quoted(m_csv) + " --svg " + Quoted(m_svg));
                EXPECT_EQ(again.exitCode, 0) << again.err;
                EXPECT_EQ(Slurp(m_csv), m_expected);
                EXPECT_EQ(Strays(), strays);
                for (const std::string& name : strays)
                    fs::remove(Dir() / name);
                Reset();
            } else {
                EXPECT_TRUE(strays.empty()) << strays.front();
            }
        }
    }
}

// Past the file size limit (ulimit -f) the system sends SIGXFSZ: the run
// dies by it, leaving the old outputs and nothing else.
TEST_F(KilledRunTest, FileSizeLimit)
{
    const fs::path big = Write("big.csv", WalkCsv(20000));
    for (const Writing& w : kWritings) {
        SCOPED_TRACE(w.what);
        ChildOptions options = Options(w);
        options.fileSizeLimit = 100 << 10;
        const pid_t child = Spawn({big.string(), "-o", m_csv.string(), "--svg", m_svg.string()}, options);
        ASSERT_GT(child, 0);
        const int status = WaitStatus(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        ExpectOldOutputs();
        std::vector<std::string> strays = Strays();
        std::erase(strays, "big.csv");
        EXPECT_TRUE(strays.empty()) << strays.front();
    }
}

// A live run that fails before its first bar has nothing to show: the old
// outputs stay as they were (the charts too), and nothing is left beside
// them.
TEST_F(KilledRunTest, ALiveRunFailingBeforeItsFirstBarKeepsTheOldOutputs)
{
    struct Case {
        const char* what;
        std::string input;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a bad first row", "Date,High,Low\n2024-01-02,1,9\n", "in-live.csv:2: High 1 is below Low 9"},
        {"no row", "Date,High,Low\n", "in-live.csv:1: the header is not followed by any row"},
        {"no row with prices", "Date,High,Low\n2024-01-02,,\n", "in-live.csv:1: no row has prices"},
        {"no High column", "Date,Low\n2024-01-02,9\n", "in-live.csv:1: no High column"},
        {"an empty file", "", "in-live.csv: the file is empty"},
    };
    const fs::path html = Dir() / "out.html";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Spit(html, "old html\n");
        const fs::path input = Write("in-live.csv", c.input);
        const Outcome r = Host("--mode live " + Quoted(input) + " -o " + Quoted(m_csv) + " --svg " + Quoted(m_svg) +
                               " --html " + Quoted(html));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        ExpectOldOutputs();
        EXPECT_EQ(Slurp(html), "old html\n");
        std::vector<std::string> strays = Strays();
        std::erase(strays, "in-live.csv");
        std::erase(strays, "out.html");
        EXPECT_TRUE(strays.empty()) << strays.front();
    }
}

// SIGINT, SIGTERM or SIGHUP while a run waits for its input: the temporary
// files go, an existing output stays as it was, and the run ends by that
// signal.
TEST_F(KilledRunTest, InterruptedWhileWaiting)
{
    const fs::path fifo = Dir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const Writing& w : kWritings) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(w.what) + ", signal " + std::to_string(signal));
            const pid_t child = Spawn({fifo.string(), "-o", m_csv.string(), "--svg", m_svg.string()}, Options(w));
            ASSERT_GT(child, 0);
            // The run opens its outputs, then the input: once the FIFO opens,
            // the temporary files exist.
            const int feed = ::open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(feed, 0);
            ASSERT_EQ(::write(feed, "Date,High,Low\n", 14), 14);
            EXPECT_EQ(FilesOpenIn(child, Dir()), 2u);
            std::size_t named = 0;
            for (const std::string& name : Strays())
                named += name.find(".tmp-") != std::string::npos ? 1u : 0u;
            EXPECT_EQ(named, w.named ? 2u : 0u);
            ::kill(child, signal);
            const int status = WaitStatus(child);
            ::close(feed);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            ExpectOldOutputs();
            const std::vector<std::string> strays = Strays();
            EXPECT_TRUE(strays.empty()) << strays.front();
        }
    }
}

// A signal that comes while the outputs are renamed into place waits until
// all of them are: never a new CSV beside an old chart.
TEST_F(KilledRunTest, SignalDuringTheCommit)
{
    for (const Writing& w : kWritings) {
        for (const int signal : {SIGTERM, SIGINT, SIGQUIT, SIGUSR1}) {
            SCOPED_TRACE(std::string(w.what) + ", signal " + std::to_string(signal));
            Reset();
            ChildOptions options = Options(w);
            options.env.emplace_back("LD_PRELOAD", PreloadedShim());
            options.env.emplace_back("SAR_SHIM_SIGNAL_AT_RENAME", std::to_string(signal));
            const pid_t child = Spawn({m_input.string(), "-o", m_csv.string(), "--svg", m_svg.string()}, options);
            ASSERT_GT(child, 0);
            const int status = WaitStatus(child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(Slurp(m_csv), m_expected);
            EXPECT_EQ(Slurp(m_svg).rfind("<svg", 0), 0u);
            const std::vector<std::string> strays = Strays();
            EXPECT_TRUE(strays.empty()) << strays.front();
        }
    }
}

// The same FIFO as input and output would wait in open() for ever: refused
// (however it is named) before anything is opened.
TEST_F(OutputTest, TheInputFifoIsNoOutput)
{
    const fs::path fifo = Dir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("fifo", Dir() / "link");
    for (const std::string& args : {Quoted(fifo) + " -o " + Quoted(fifo), Quoted(fifo) + " --svg " + Quoted(Dir() / "link"),
                                    "--mode live " + Quoted(Dir() / "link") + " -o " + Quoted(fifo)}) {
        SCOPED_TRACE(args);
        const Outcome r = Host("--plugin " + Quoted(SAR_STALLING_PLUGIN) + " " + args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("is the FIFO the input is read from"), std::string::npos) << r.err;
    }
}

// An empty name is no output: a usage error, never standard output.
TEST_F(OutputTest, EmptyNamesAreUsageErrors)
{
    for (const std::string option : {"-o", "--output", "--svg", "--html"}) {
        SCOPED_TRACE(option);
        const Outcome r = Host(Quoted(m_input) + " " + option + " ''");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("needs a file name"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A folder that refuses a new file is named as the reason, for a user who
// may not write it (CI runs as root: the run is made as nobody, on a copy of
// the program in a folder anyone may enter).
TEST_F(OutputTest, AFolderThatRefusesANewFile)
{
    const OpenFolder open;
    ASSERT_FALSE(open.Path().empty()) << "no short folder that any user may enter";
    const OrdinaryUser user = AsOrdinaryUser(open, SAR_PLUGIN_HOST);
    if (!user.skip.empty())
        GTEST_SKIP() << user.skip;
    const fs::path input = open.Copy(m_input);
    fs::permissions(input, fs::perms(0644));
    const fs::path folder = open.Path() / "locked";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(user.prefix.empty() ? 0555 : 0755)); // root owns it: nobody may not add to it
    for (const std::string option : {"-o", "--svg"}) {
        SCOPED_TRACE(option);
        const Outcome r = RunAs(user.prefix, user.program, Quoted(input) + " " + option + " " + Quoted(folder / "x.out"));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write '" + (folder / "x.out").string() + "': the folder '" + folder.string() +
                             "' does not allow a new file in it (Permission denied)"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::is_empty(folder));
    }
    fs::permissions(folder, fs::perms(0755));
}

// A listening stream socket at `path`, bound through the folder's
// descriptor in /proc so that a path of any length fits the address.
int ListenAt(const fs::path& path)
{
    const int folder = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(folder, 0) << path.parent_path();
    const std::string name = "/proc/self/fd/" + std::to_string(folder) + "/" + path.filename().string();
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(name.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.c_str(), std::min(name.size() + 1, sizeof address.sun_path - 1));
    EXPECT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(server, 1), 0);
    ::close(folder);
    return server;
}

// A Unix socket is written by connecting to it: a stream socket that
// listens gets the CSV; one that nobody listens on is a clear error. Its
// name may be longer than a socket's address holds.
TEST_F(OutputTest, ASocketIsConnectedTo)
{
    const fs::path deep = Dir() / std::string(110, 'd');
    fs::create_directories(deep);
    std::vector<fs::path> paths = {Dir() / "s.sock", deep / "s.sock"};
    // A name exactly as long as an address holds, without room for its end
    // (where this folder's name leaves room for one).
    const std::size_t room = sizeof(sockaddr_un{}.sun_path);
    if (const std::size_t folder = Dir().string().size() + 1; folder < room)
        paths.push_back(Dir() / std::string(room - folder, 'e'));
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string().size());
        const int server = ListenAt(path);
        ASSERT_GE(server, 0);
        std::string received;
        std::thread reader([&] {
            const int peer = ::accept(server, nullptr, nullptr);
            char buffer[4096];
            for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<std::size_t>(n));
            ::close(peer);
        });
        const Outcome r = Host(Quoted(m_input) + " -o " + Quoted(path));
        if (r.exitCode != 0) // the reader waits for a peer that never came
            ::shutdown(server, SHUT_RDWR);
        reader.join();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(received, m_expected);
        EXPECT_TRUE(fs::is_socket(fs::symlink_status(path)));
        ::close(server); // nobody listens now

        const Outcome refused = Host(Quoted(m_input) + " -o " + Quoted(path));
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("cannot write '" + path.string() + "': cannot connect to the socket: Connection refused"),
                  std::string::npos)
            << refused.err;
        EXPECT_TRUE(fs::is_socket(fs::symlink_status(path)));
    }
}

// Runs killed outright (SIGKILL: no handler runs) while writing through
// named temporary files (a file system without unnamed ones) leave those
// files behind; later runs to the same outputs, through named or unnamed
// temporary files, must not trip over them.
TEST_F(OutputTest, StaleTemporariesDoNotBlockLaterRuns)
{
    const fs::path fifo = Dir() / "feed";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path csv = Dir() / "out.csv";
    const fs::path svg = Dir() / "out.svg";
    const auto strays = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir()))
            if (e.path().string().find(".tmp-") != std::string::npos)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (int run = 0; run < 2; ++run) {
        const pid_t child = Spawn({fifo.string(), "-o", csv.string(), "--svg", svg.string()}, Options(kWritings[1]));
        ASSERT_GT(child, 0);
        // The outputs are open once the input opens; a run that fails
        // before (its outputs refused) never opens it.
        int feed = -1;
        int status = 0;
        bool ended = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3); // a run gone wrong
        while (feed < 0 && !ended && std::chrono::steady_clock::now() < end) {
            feed = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (feed < 0) {
                ended = ::waitpid(child, &status, WNOHANG) == child;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
        }
        if (feed >= 0)
            ::close(feed);
        ASSERT_GE(feed, 0) << "run " << run << (ended ? " ended before it opened its input: " : " did not open its input in 3 minutes: ")
                           << status;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    const std::vector<std::string> stale = strays();
    ASSERT_EQ(stale.size(), 4u) << ::testing::PrintToString(stale); // two runs, two outputs each, all named apart

    const std::string named = "env LD_PRELOAD=" + PreloadedShim() +
                              " SAR_SHIM_NO_TMPFILE=1 ASAN_OPTIONS=verify_asan_link_order=0 ";
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run % 2 == 0 ? "named temporary files" : "unnamed temporary files");
        const std::string args = Quoted(m_input) + " -o " + Quoted(csv) + " --svg " + Quoted(svg);
        const Outcome r = run % 2 == 0 ? RunAs(named, SAR_PLUGIN_HOST, args) : Host(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Slurp(csv), m_expected);
    }
    EXPECT_EQ(strays(), stale); // the stale ones are the user's to remove; nothing added
}

// A file the user may not write is not replaced, even in a folder the user
// may write (where a rename over it would succeed). Root may write anything,
// so the case runs as an ordinary user: nobody, when the tests run as root,
// on a copy of the program and its libraries in a folder anyone may read
// (the checkout itself may be closed to other users).
TEST_F(OutputTest, AFileTheUserMayNotWriteIsKept)
{
    const OpenFolder open;
    ASSERT_FALSE(open.Path().empty()) << "no short folder that any user may enter";
    const OrdinaryUser user = AsOrdinaryUser(open, SAR_PLUGIN_HOST);
    if (!user.skip.empty())
        GTEST_SKIP() << user.skip;
    const std::string& as = user.prefix;
    const fs::path& program = user.program;
    const fs::path work = open.Path();
    if (!as.empty()) {
        const Outcome probe = RunAs(as, program, "--version");
        ASSERT_EQ(probe.exitCode, 0) << "'nobody' cannot run the copy in " << work << ": " << probe.err;
        // The runs below really are nobody's.
        const fs::path id = Dir() / "id.txt";
        ASSERT_EQ(std::system((as + "id -u > " + Quoted(id)).c_str()), 0);
        ASSERT_EQ(Slurp(id), std::to_string(::getpwnam("nobody")->pw_uid) + "\n");
    }
    const fs::path input = open.Copy(m_input);
    fs::permissions(input, fs::perms(0644));
    const fs::path shared = work / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all); // anyone may create and rename files here
    struct Case {
        const char* what;
        std::string option;
        fs::perms mode;
    };
    for (const Case& c : {Case{"read-only CSV", "-o", fs::perms(0444)}, Case{"read-only chart", "--svg", fs::perms(0444)},
                          Case{"no permissions at all", "-o", fs::perms::none}}) {
        SCOPED_TRACE(c.what);
        const fs::path kept = shared / "kept.out";
        fs::remove(kept);
        Spit(kept, "the user's\n");
        fs::permissions(kept, c.mode);
        const Outcome r = RunAs(as, program, Quoted(input) + " " + c.option + " " + Quoted(kept));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write '" + kept.string() + "': Permission denied"), std::string::npos) << r.err;
        fs::permissions(kept, fs::perms(0644));
        EXPECT_EQ(Slurp(kept), "the user's\n");
        for (const auto& e : fs::directory_iterator(shared))
            EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
    }
    // A file the user may write, beside them, is replaced as ever.
    const fs::path writable = shared / "writable.csv";
    Spit(writable, "old\n");
    fs::permissions(writable, fs::perms::all);
    const Outcome ok = RunAs(as, program, Quoted(input) + " -o " + Quoted(writable));
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(Slurp(writable), m_expected);
}

#endif

} // namespace
