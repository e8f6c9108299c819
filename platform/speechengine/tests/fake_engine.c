/* A stand-in engine library for the loader's tests: it reports the version
 * FAKE_ENGINE_VERSION and exports only the streaming recognizer's creation,
 * so that binding any other engine function fails. */
#include <stddef.h>

__attribute__((visibility("default"))) const char *SherpaOnnxGetVersionStr(void) { return FAKE_ENGINE_VERSION; }

__attribute__((visibility("default"))) const void *SherpaOnnxCreateOnlineRecognizer(const void *config)
{
    (void)config;
    return NULL;
}
