// What the sound classes' meta-objects show to QML, queued connections and
// invokeMethod: the members of ZoltSoundEffect by index with their types
// and flags, the Loop enum's registered name, a new effect's values and its
// property rules, the worker's one signal, and the engine's empty face.
#include "sound/soundeffectengine.h"
#include "sound/zoltsoundeffect.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The class's own methods (signals, slots, invokables) by local index.
QStringList OwnMethods(const QMetaObject& mo)
{
    QStringList out;
    // The offset counts the methods inherited from QObject, so starting there leaves out
    // destroyed(), deleteLater() and the like, and the first entry is local index 0.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        out << QString::fromLatin1(mo.method(i).methodSignature());
    return out;
}

TEST(SoundMetaObjects, ZoltSoundEffectMembersByIndex)
{
    const QMetaObject& mo = ZoltSoundEffect::staticMetaObject;
    EXPECT_STREQ(mo.className(), "ZoltSoundEffect");
    EXPECT_EQ(OwnMethods(mo), (QStringList{"sourceChanged()", "loopsChanged()", "volumeChanged()", "playingChanged()",
                                           "play()", "stop()"}));
    // moc numbers a class's signals before its other methods, so local indices 0 to 3 are the
    // signals and 4 and 5 are play() and stop(). These two must report Method, which means
    // invokable; Slot would fail here.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mo.method(mo.methodOffset() + i).methodType(), QMetaMethod::Signal) << i;
    for (int i = 4; i < 6; ++i)
        EXPECT_EQ(mo.method(mo.methodOffset() + i).methodType(), QMetaMethod::Method) << i;

    struct Prop {
        const char* name;
        QMetaType type;
        bool writable;
        const char* notify;
    };
    const Prop props[] = {{"source", QMetaType::fromType<QUrl>(), true, "sourceChanged"},
                          {"loops", QMetaType::fromType<int>(), true, "loopsChanged"},
                          {"volume", QMetaType::fromType<double>(), true, "volumeChanged"},
                          {"playing", QMetaType::fromType<bool>(), false, "playingChanged"}};
    // The loop below reads four rows by local index, so a wrong count stops the test here instead
    // of comparing against an invalid property.
    ASSERT_EQ(mo.propertyCount() - mo.propertyOffset(), 4);
    for (int i = 0; i < 4; ++i) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + i);
        SCOPED_TRACE(props[i].name);
        EXPECT_STREQ(p.name(), props[i].name);
        EXPECT_EQ(p.metaType(), props[i].type);
        EXPECT_TRUE(p.isReadable());
        EXPECT_EQ(p.isWritable(), props[i].writable);
        // name() gives the bare signal name, without the parentheses that the signatures above
        // carry.
        EXPECT_EQ(p.notifySignal().name(), QByteArray(props[i].notify));
        EXPECT_TRUE(p.isDesignable());
        EXPECT_TRUE(p.isScriptable());
        EXPECT_TRUE(p.isStored());
    }

    ASSERT_EQ(mo.enumeratorCount() - mo.enumeratorOffset(), 1);
    const QMetaEnum loop = mo.enumerator(mo.enumeratorOffset());
    EXPECT_STREQ(loop.name(), "Loop");
    ASSERT_EQ(loop.keyCount(), 1);
    EXPECT_STREQ(loop.key(0), "Infinite");
    // -2 keeps endless play apart from -1, which as a loop count plays the sound once.
    EXPECT_EQ(loop.value(0), -2);
    // The registered type name carries the class scope, while the enumerator's own name above is
    // just "Loop".
    EXPECT_EQ(QByteArray(QMetaType::fromType<ZoltSoundEffect::Loop>().name()), "ZoltSoundEffect::Loop");

    ZoltSoundEffect effect;
    // qt_metacast compares class names up the inheritance chain, so the class and its base both
    // give the object and an unrelated class gives null.
    EXPECT_EQ(effect.qt_metacast("ZoltSoundEffect"), &effect);
    EXPECT_EQ(effect.qt_metacast("QObject"), &effect);
    EXPECT_EQ(effect.qt_metacast("SoundEffectEngine"), nullptr);
    EXPECT_EQ(effect.metaObject(), &mo);
}

TEST(SoundMetaObjects, NewEffectAndPropertyRules)
{
    ZoltSoundEffect effect;
    EXPECT_TRUE(effect.source().isEmpty());
    EXPECT_EQ(effect.loops(), 1);
    EXPECT_EQ(effect.volume(), 1.0);
    EXPECT_FALSE(effect.isPlaying());
    EXPECT_EQ(effect.voice(), 0);

    QSignalSpy volume(&effect, &ZoltSoundEffect::volumeChanged);
    // `emitted` is the running total of signals, since the spy is not cleared between steps.
    struct Step {
        double set, stored;
        int emitted;
    };
    // From the initial 1.0, 1.5 is clamped to 1.0 and changes nothing, so no signal comes. -1 is
    // clamped to 0.0 (one signal) and 0.5 is stored (two). 0.50005 is only 0.00005 away, so the
    // stored value stays 0.5 and the count stays 2.
    for (const Step s : {Step{1.5, 1.0, 0}, Step{-1, 0.0, 1}, Step{0.5, 0.5, 2}, Step{0.50005, 0.5, 2}}) {
        // Writing by property name goes through the meta-object, so this checks the declared
        // setter as well as the rule inside it.
        effect.setProperty("volume", s.set);
        EXPECT_EQ(effect.volume(), s.stored) << s.set;
        EXPECT_EQ(volume.count(), s.emitted) << s.set;
    }

    QSignalSpy source(&effect, &ZoltSoundEffect::sourceChanged);
    const QUrl url("qrc:/sounds/alarm.wav");
    effect.setProperty("source", url);
    effect.setProperty("source", url);
    EXPECT_EQ(source.count(), 1);
    // A qrc URL becomes the ":/" form that QFile opens.
    EXPECT_EQ(effect.sourcePath(), ":/sounds/alarm.wav");

    QSignalSpy loops(&effect, &ZoltSoundEffect::loopsChanged);
    effect.setProperty("loops", int(ZoltSoundEffect::Infinite));
    // The enum value and the plain number are the same int, so this second write is no change and
    // sends no signal.
    effect.setProperty("loops", -2);
    EXPECT_EQ(loops.count(), 1);
    EXPECT_EQ(effect.loops(), -2);
    EXPECT_FALSE(effect.setProperty("playing", true)); // read-only
}

TEST(SoundMetaObjects, WorkerHasOneSignalAndTheEngineNone)
{
    const QMetaObject& worker = SoundEffectWorker::staticMetaObject;
    EXPECT_STREQ(worker.className(), "SoundEffectWorker");
    // The signature is compared as text, so the spelling qulonglong is part of what is checked.
    EXPECT_EQ(OwnMethods(worker), QStringList{"voiceEnded(int,qulonglong)"});
    EXPECT_EQ(worker.method(worker.methodOffset()).methodType(), QMetaMethod::Signal);
    // A count includes inherited members and an offset is the number of those, so the two are
    // equal exactly when the class adds none of its own.
    EXPECT_EQ(worker.propertyCount(), worker.propertyOffset());

    const QMetaObject& engine = SoundEffectEngine::staticMetaObject;
    EXPECT_STREQ(engine.className(), "SoundEffectEngine");
    EXPECT_EQ(engine.methodCount(), engine.methodOffset());
    EXPECT_EQ(engine.propertyCount(), engine.propertyOffset());
    EXPECT_EQ(engine.enumeratorCount(), engine.enumeratorOffset());
    // With QObject as the direct base, the offsets above cover QObject's members only; no class in
    // between can hide extra ones.
    EXPECT_EQ(engine.superClass(), &QObject::staticMetaObject);
}

} // namespace
