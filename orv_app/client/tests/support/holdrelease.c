/* Preloaded into a client by tests of its shutdown order: an agent's release
 * thread ("ArdunReleaser") is held for ORV_TEST_HOLD_RELEASE_MS before its
 * wait for the global pool, so a release that the shutdown does not join is
 * certainly still running when the shutdown goes on. Nothing else changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* bool QThreadPool::waitForDone(int msecs) */
int _ZN11QThreadPool11waitForDoneEi(void* pool, int msecs)
{
    static int (*real)(void*, int);
    if (!real)
        real = (int (*)(void*, int))dlsym(RTLD_NEXT, "_ZN11QThreadPool11waitForDoneEi");
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof name);
    const char* ms = getenv("ORV_TEST_HOLD_RELEASE_MS");
    if (ms && strcmp(name, "ArdunReleaser") == 0)
        usleep((useconds_t)atoi(ms) * 1000u);
    return real(pool, msecs);
}
