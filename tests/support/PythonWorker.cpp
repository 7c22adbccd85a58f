// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PythonWorker.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

// Keeps one Python interpreter alive for the whole test process and hands it scripts over a Unix
// socket. runPythonScript takes a lock and passes the script to a single static Worker, which
// sends the sizes and bytes of a request and reads back a status, a size and the output. The
// interpreter is started by the first script, and again after a broken exchange or in a forked
// child. The lock covers the whole exchange, because requests and answers follow each other on one
// stream; runAlone is called once the lock is released.
extern char** environ;

namespace Corvelane::Testing {

namespace {

// The interpreter's side: a request is "<script bytes> <argument bytes>\n" and both, the
// answer "<status> <output bytes>\n" and the output. Each script's output goes to a file of
// its own through descriptors 1 and 2, so programs it starts write there too.
const char* workerScript = R"(
import builtins, io, os, sys, tempfile, traceback
channel = os.dup(0)
null = os.open(os.devnull, os.O_RDWR)
for fd in (0, 1, 2):
    os.dup2(null, fd)
def read_exactly(n):
    data = b''
    while len(data) < n:
        more = os.read(channel, n - len(data))
        if not more:
            sys.exit(0)
        data += more
    return data
def read_line():
    line = b''
    while not line.endswith(b'\n'):
        more = os.read(channel, 1)
        if not more:
            sys.exit(0)
        line += more
    return line
home = os.getcwd()
while True:
    sizes = read_line().split()
    script = read_exactly(int(sizes[0])).decode('utf-8')
    argument = read_exactly(int(sizes[1])).decode('utf-8', 'surrogateescape')
    with tempfile.TemporaryFile() as out:
        os.dup2(out.fileno(), 1)
        os.dup2(out.fileno(), 2)
        sys.stdout = io.TextIOWrapper(io.FileIO(1, 'w', closefd=False), encoding='utf-8')
        sys.stderr = io.TextIOWrapper(io.FileIO(2, 'w', closefd=False), encoding='utf-8',
                                      errors='backslashreplace', line_buffering=True)
        sys.argv = ['fixture.py', argument]
        status = 0
        try:
            exec(compile('import sys\n' + script, 'fixture.py', 'exec'),
                 {'__name__': '__main__', '__file__': 'fixture.py', '__builtins__': builtins})
        except SystemExit as end:
            if end.code is None:
                status = 0
            elif isinstance(end.code, int):
                status = end.code & 0xff
            else:
                print(end.code, file=sys.stderr)
                status = 1
        except BaseException:
            traceback.print_exc()
            status = 1
        for stream in (sys.stdout, sys.stderr):
            try:
                stream.flush()
            except Exception:
                pass
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.chdir(home)
        out.seek(0)
        text = out.read()
    answer = b'%d %d\n' % (status, len(text)) + text
    while answer:
        answer = answer[os.write(channel, answer):]
)";

// Holds the interpreter's process and this side's end of the socket. m_owner is the pid of the
// process that started it, or -1 for none; run() and stop() compare it with getpid(), so a forked
// copy of this object neither talks to its parent's interpreter nor kills it.
class Worker {
public:
    ~Worker() { stop(); }

    // False when the worker could not be used; the caller then runs the script on its own.
    bool run(const std::string& script, const std::string& argument, std::string& output, int& status)
    {
        if (m_owner != ::getpid()) {
            // A forked child shares the parent's socket: it must never talk to that worker.
            if (m_socket >= 0) ::close(m_socket);
            m_socket = -1;
            // Forgotten without a kill, since that interpreter still serves the parent.
            m_pid = -1;
            if (!start()) return false;
        }
        // Sizes are in bytes, so the script may hold newlines: "print(1)" with the argument "ab"
        // goes out as "8 2", a newline, then "print(1)ab".
        const std::string request =
            std::to_string(script.size()) + " " + std::to_string(argument.size()) + "\n" + script + argument;
        if (!sendAll(request)) return failed();
        std::string header;
        char c = 0;
        while (true) {
            // One byte at a time, so that nothing of the output behind the newline is taken along
            // with the header. A result of 0 means the interpreter closed its end, as when a
            // script calls os._exit.
            const ssize_t n = ::recv(m_socket, &c, 1, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1) return failed();
            if (c == '\n') break;
            header += c;
        }
        long long size = -1;
        // A header "0 12" gives status 0 and 12 bytes to read. A negative size is refused here, as
        // the cast below would turn it into a huge one.
        if (std::sscanf(header.c_str(), "%d %lld", &status, &size) != 2 || size < 0) return failed();
        output.assign(static_cast<std::size_t>(size), '\0');
        std::size_t at = 0;
        while (at < output.size()) {
            const ssize_t n = ::recv(m_socket, output.data() + at, output.size() - at, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return failed();
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    bool start()
    {
        m_owner = ::getpid();
        int ends[2];
        // SOCK_CLOEXEC keeps both ends out of other programs this process starts; dup2 to
        // descriptor 0 gives the interpreter a copy without that flag. The parent closes its own
        // ends[1] after the spawn, or recv would never report that the interpreter is gone.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A spawned process inherits the calling thread's signal mask. An empty one keeps signals
        // blocked in that thread from staying blocked in the interpreter and in the programs its
        // scripts start.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        char python[] = "/usr/bin/python3", dashC[] = "-c";
        std::string code = workerScript;
        char* argv[] = {python, dashC, code.data(), nullptr};
        // The environment of the first script, as its own interpreter had it.
        std::vector<std::string> environment{"PYTHONIOENCODING=utf-8"};
        // An inherited PYTHONIOENCODING is left out, so the name occurs once, with the value set
        // above.
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind("PYTHONIOENCODING=", 0) != 0) environment.emplace_back(*entry);
        // These point into the strings of `environment`, so they are taken only after its last
        // emplace_back: growth could move the strings.
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int failed = posix_spawn(&m_pid, python, &actions, &attributes, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[1]);
        // posix_spawn returns the error number itself. After a failure m_pid has no defined value,
        // so it is reset before stop() could take it for a process to kill.
        if (failed != 0) {
            ::close(ends[0]);
            m_pid = -1;
            return false;
        }
        m_socket = ends[0];
        return true;
    }

    bool sendAll(const std::string& bytes)
    {
        std::size_t at = 0;
        while (at < bytes.size()) {
            // MSG_NOSIGNAL turns writing to a dead interpreter into an error return; a SIGPIPE
            // would by default end the test process. send may take only part of the bytes, hence
            // the loop.
            const ssize_t n = ::send(m_socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    // A worker that broke off (a script that ended the interpreter itself) is replaced for the
    // next script; this one runs on its own.
    bool failed()
    {
        // stop() has to come before m_owner is cleared, as it kills and reaps only what this
        // process owns. The -1 then makes the next run() start a new interpreter.
        stop();
        m_owner = -1;
        return false;
    }

    void stop()
    {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
        // The pid must be positive, since kill() reads 0 and -1 as groups of processes. waitpid
        // follows so that no zombie is left.
        if (m_pid > 0 && m_owner == ::getpid()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    pid_t m_owner = -1;
    pid_t m_pid = -1;
    int m_socket = -1;
};

std::string runAlone(const std::string& script, const std::string& argument, int* status)
{
    const TempDir dir;
    const std::string file = dir.file("fixture.py");
    // The same "import sys" line leads the script in the worker, so line numbers in a traceback
    // agree both ways.
    std::ofstream(file) << "import sys\n" << script << "\n";
    std::string output;
    const int rc = runCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + shellQuote(file) + " " +
                                  shellQuote(argument) + " 2>&1",
                              &output);
    if (status) *status = rc;
    return output;
}

}  // namespace

std::string runPythonScript(const std::string& script, const std::string& argument, int* status)
{
    static std::mutex lock;
    static Worker worker;
    {
        const std::lock_guard<std::mutex> guard(lock);
        std::string output;
        int rc = -1;
        // `output` and `rc` are local: what a broken exchange left in them is dropped, and the
        // caller's status is set only from a complete answer or by runAlone.
        if (worker.run(script, argument, output, rc)) {
            if (status) *status = rc;
            return output;
        }
    }
    return runAlone(script, argument, status);
}

}  // namespace Corvelane::Testing
