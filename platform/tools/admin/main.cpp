// The one program the administrator prompt runs as root: it takes the kind of
// run (which picks the prompt's sentence) and the script text, runs the text
// in a shell of its own and ends with 0 when the script succeeded, else 1, so
// that no script can end with a status that the prompt uses for itself.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "install") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fprintf(stderr, "usage: qlcenter-admin install|remove SCRIPT\n");
        return 1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "qlcenter-admin: %s\n", std::strerror(errno));
        return 1;
    }
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", argv[2], "qlcenter-admin", static_cast<char*>(nullptr));
        std::fprintf(stderr, "qlcenter-admin: /bin/sh: %s\n", std::strerror(errno));
        ::_exit(1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
