#include "fileplayer/nullaudiooutput.h"

QObject* createDefaultAudioOutput()
{
    return new NullAudioOutput;
}
