/* Times a program from its start until it has printed LINES non-empty lines on stdout (LINES
 * 0: until it ends), then ends it with SIGTERM and reaps it (not timed). Prints the seconds on
 * stdout, or "fail" when the program ended before its LINES-th line.
 * Usage: spawn_timer LINES PROGRAM [ARGS...] */
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: spawn_timer LINES PROGRAM [ARGS...]\n");
        return 2;
    }
    const long lines = strtol(argv[1], NULL, 10);
    int out[2];
    if (pipe(out) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const double start = Now();
    pid_t child;
    if (posix_spawn(&child, argv[2], &actions, NULL, argv + 2, environ) != 0) {
        perror(argv[2]);
        return 1;
    }
    close(out[1]);
    long seen = 0;
    int atLineStart = 1;
    int reached = lines == 0;
    char buffer[65536];
    ssize_t got;
    while (!(lines > 0 && seen >= lines) && (got = read(out[0], buffer, sizeof(buffer))) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                if (!atLineStart)
                    ++seen;
                atLineStart = 1;
            } else {
                atLineStart = 0;
            }
        }
    }
    double took = Now() - start;
    if (lines > 0 && seen >= lines) {
        reached = 1;
        kill(child, SIGTERM);
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (lines == 0)
        took = Now() - start;
    if (!reached || (lines == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))) {
        printf("fail\n");
        return 1;
    }
    printf("%.6f\n", took);
    return 0;
}
