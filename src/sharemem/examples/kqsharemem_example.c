/*
 * How a program outside the system uses libKqShareMem: load it at run time, look the three
 * functions up by name and call them.
 *
 *   kqsharemem_example write NAME VALUE   set flag NAME to VALUE (1 sets it, 0 clears it)
 *   kqsharemem_example read NAME          print whether flag NAME is set
 *   kqsharemem_example dele NAME          remove flag NAME
 *
 * Prints "result=R" (and " flag=F" for read) and exits with 0 when R is 0, else 1; 2 on a
 * usage or loading error. The library is found as "libKqShareMem.so.1" through the usual
 * search path, or at the path given in the environment variable KQSHAREMEM_LIB.
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int32_t (*WriteFn)(const char *name, int32_t value);
typedef int32_t (*ReadFn)(const char *name, int32_t *flag);
typedef int32_t (*DeleFn)(const char *name);

/* POSIX's way of turning a dlsym() result into a function pointer without a warning. */
static int Resolve(void *library, const char *symbol, void *function)
{
    void *address = dlsym(library, symbol);
    if (address == NULL) {
        fprintf(stderr, "missing export %s: %s\n", symbol, dlerror());
        return 0;
    }
    memcpy(function, &address, sizeof address);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 3 || (strcmp(argv[1], "write") == 0 && argc < 4)) {
        fprintf(stderr, "usage: %s write NAME VALUE | read NAME | dele NAME\n", argv[0]);
        return 2;
    }
    const char *path = getenv("KQSHAREMEM_LIB");
    void *library = dlopen(path && *path ? path : "libKqShareMem.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load the library: %s\n", dlerror());
        return 2;
    }
    WriteFn shareMemWrite = NULL;
    ReadFn shareMemRead = NULL;
    DeleFn shareMemDele = NULL;
    if (!Resolve(library, "KQ_ShareMemWrite", &shareMemWrite) ||
        !Resolve(library, "KQ_ShareMemRead", &shareMemRead) ||
        !Resolve(library, "KQ_ShareMemDele", &shareMemDele)) {
        dlclose(library);
        return 2;
    }

    const char *name = argv[2];
    int32_t result;
    if (strcmp(argv[1], "write") == 0) {
        result = shareMemWrite(name, (int32_t)strtol(argv[3], NULL, 0));
        printf("result=%d\n", (int)result);
    } else if (strcmp(argv[1], "read") == 0) {
        int32_t flag = 0;
        result = shareMemRead(name, &flag);
        printf("result=%d flag=%d\n", (int)result, (int)flag);
    } else if (strcmp(argv[1], "dele") == 0) {
        result = shareMemDele(name);
        printf("result=%d\n", (int)result);
    } else {
        fprintf(stderr, "unknown command %s\n", argv[1]);
        dlclose(library);
        return 2;
    }
    dlclose(library);
    return result == 0 ? 0 : 1;
}
