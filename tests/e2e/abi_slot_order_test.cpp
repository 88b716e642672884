// The host calls every operation through the object's table of virtual
// functions, by position. These tests read the positions the compiler gave
// the public headers' operations and hold them to the published order.
//
// With the Itanium C++ ABI a pointer to a virtual member function stores the
// byte offset of its entry in the table plus one, so the entry number is
// (value - 1) / sizeof(void*). A virtual destructor occupies two entries
// (the complete-object and the deleting destructor) where the published
// table shows one slot, so every later slot sits one entry further on.

#include <gtest/gtest.h>

#include <ostrel/ostrel.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "support/scenario.h"

namespace ostrel::test {
namespace {

// Entries are 8 bytes apart. Entry 2 lies at offset 16 and is stored as 17, and EntryOf() gets
// back (17 - 1) / 8 = 2.
static_assert(sizeof(void*) == 8, "the entry arithmetic below assumes a 64-bit Itanium ABI");

// Reads the raw words of a member function pointer and turns the first into a table entry number.
// The checks inside are EXPECT because ASSERT works only in functions that return void; after a
// failed check a number is still returned.
template <typename MemberFunction>
std::ptrdiff_t EntryOf(MemberFunction function) {
    static_assert(sizeof(MemberFunction) == 2 * sizeof(std::ptrdiff_t),
                  "an Itanium pointer to member function is two words");
    struct Representation {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    } raw{};
    // The language has no cast from a member function pointer to an integer, so the bytes are
    // copied.
    std::memcpy(&raw, &function, sizeof raw);
    // An odd value marks a virtual function; an even one would be an address.
    EXPECT_EQ(raw.pointer % 2, 1) << "not a virtual function";
    // A non-zero adjustment would mean that the object pointer has to be moved before the table is
    // read, and the number would then not count in the table at the start of the object.
    EXPECT_EQ(raw.adjustment, 0);
    return (raw.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// For interfaces whose table begins with the destructor: published slot s
// (s >= 1) is table entry s + 1.
constexpr std::ptrdiff_t AfterDestructor(int slot) { return slot + 1; }

// A virtual function first declared in a class derived from an interface
// takes the entry right after the interface's last one: its number is the
// size of the interface's table, so no operation hides beyond the list.
struct DeviceProbe : AudioDevice {
    // Extra() is never called and no probe is ever constructed; taking its address is enough, as
    // the compiler fixes its entry.
    virtual void Extra() {}

protected:
    // Stays non-virtual, so Extra() is the one entry the probe adds to the interface's table.
    ~DeviceProbe() = default;
};
// The implicit destructor overrides the interface's virtual one and reuses its two entries, so
// Extra() is again the one new entry. The same goes for the listener, source and recorder probes.
struct SpatialProbe : SpatialObject {
    virtual void Extra() {}
};
struct ListenerProbe : AudioListener {
    virtual void Extra() {}
};
struct SourceProbe : SoundSource {
    virtual void Extra() {}
};
struct RecorderProbe : Recorder {
    virtual void Extra() {}
};
struct EnvironmentProbe : EffectEnvironment {
    virtual void Extra() {}

protected:
    ~EnvironmentProbe() = default;
};

// Ownership as the tables fix it: the host can delete none of these objects.
static_assert(std::is_abstract_v<AudioDevice> && !std::is_destructible_v<AudioDevice>);
// A virtual destructor declared first would take entries 0 and 1 and push GetVersion() to entry 2;
// a host calling entry 0 for the version would then run the destructor instead.
static_assert(!std::has_virtual_destructor_v<AudioDevice>,
              "the device's table has no destroy operation, so slot 0 is GetVersion");
static_assert(std::is_abstract_v<EffectEnvironment> && !std::is_destructible_v<EffectEnvironment>);
static_assert(!std::has_virtual_destructor_v<EffectEnvironment>,
              "an environment's table has no destroy operation, so slot 0 is GetEffectIndex");
// AfterDestructor() rests on these four: without a virtual destructor the two entries at the start
// would be gone and slot 1 would be entry 0.
static_assert(std::has_virtual_destructor_v<SpatialObject>);
static_assert(std::has_virtual_destructor_v<AudioListener>);
static_assert(std::has_virtual_destructor_v<SoundSource>);
static_assert(std::has_virtual_destructor_v<Recorder>);
// The destructors take part in the table but cannot be called from outside, so a delete in host
// code does not compile even though the entries exist.
static_assert(!std::is_destructible_v<SpatialObject> && !std::is_destructible_v<AudioListener> &&
              !std::is_destructible_v<SoundSource> && !std::is_destructible_v<Recorder>);
static_assert(std::is_base_of_v<SpatialObject, AudioListener> &&
              std::is_base_of_v<SpatialObject, SoundSource>);

// Entry and slot numbers agree here, as this table has no destructor. An operation inserted in the
// middle moves all later ones up: one placed after GetVendor() would make IsFormatSupported()
// entry 3, and hosts built against the published order would call the wrong function.
TEST(AbiSlotOrder, AudioDeviceHasThirteenSlotsStartingWithGetVersion) {
    EXPECT_EQ(EntryOf(&AudioDevice::GetVersion), 0);
    EXPECT_EQ(EntryOf(&AudioDevice::GetVendor), 1);
    EXPECT_EQ(EntryOf(&AudioDevice::IsFormatSupported), 2);
    EXPECT_EQ(EntryOf(&AudioDevice::CreateSource), 3);
    EXPECT_EQ(EntryOf(&AudioDevice::GetListener), 4);
    EXPECT_EQ(EntryOf(&AudioDevice::CreateRecorder), 5);
    EXPECT_EQ(EntryOf(&AudioDevice::SetMetersPerUnit), 6);
    EXPECT_EQ(EntryOf(&AudioDevice::GetMetersPerUnit), 7);
    EXPECT_EQ(EntryOf(&AudioDevice::IsAuxSendCountKnown), 8);
    EXPECT_EQ(EntryOf(&AudioDevice::SetDoppler), 9);
    EXPECT_EQ(EntryOf(&AudioDevice::SetDistanceModel), 10);
    EXPECT_EQ(EntryOf(&AudioDevice::IsEffectSupported), 11);
    EXPECT_EQ(EntryOf(&AudioDevice::CreateEnvironment), 12);
    // Entries 0 to 12 are taken, so the first free one is 13. An operation appended to AudioDevice
    // makes this line fail until the number is raised.
    EXPECT_EQ(EntryOf(&DeviceProbe::Extra), 13);
}

TEST(AbiSlotOrder, SpatialObjectHasDestructorThenSevenOperations) {
    EXPECT_EQ(EntryOf(&SpatialObject::SetPosition), AfterDestructor(1));
    EXPECT_EQ(EntryOf(&SpatialObject::GetPosition), AfterDestructor(2));
    EXPECT_EQ(EntryOf(&SpatialObject::SetDirection), AfterDestructor(3));
    EXPECT_EQ(EntryOf(&SpatialObject::GetDirection), AfterDestructor(4));
    EXPECT_EQ(EntryOf(&SpatialObject::SetVelocity), AfterDestructor(5));
    EXPECT_EQ(EntryOf(&SpatialObject::GetVelocity), AfterDestructor(6));
    EXPECT_EQ(EntryOf(&SpatialObject::MoveTo), AfterDestructor(7));
    // Two destructor entries plus seven operations fill entries 0 to 8, which leaves 9 for
    // Extra().
    EXPECT_EQ(EntryOf(&SpatialProbe::Extra), AfterDestructor(8));
}

TEST(AbiSlotOrder, AudioListenerAddsGainAfterTheSpatialSlots) {
    // Inherited, so it keeps entry 8, and the listener's own SetGain() follows at 9.
    EXPECT_EQ(EntryOf(&AudioListener::MoveTo), AfterDestructor(7));
    EXPECT_EQ(EntryOf(&AudioListener::SetGain), AfterDestructor(8));
    EXPECT_EQ(EntryOf(&AudioListener::GetGain), AfterDestructor(9));
    EXPECT_EQ(EntryOf(&ListenerProbe::Extra), AfterDestructor(10));
}

TEST(AbiSlotOrder, SoundSourceHasThirtyEightSlots) {
    struct Expected {
        // Counted as the compiler does, with two entries for the destructor; slot counts as the
        // published table does, with one.
        std::ptrdiff_t entry;
        int slot;
        const char* name;
    };
    // The gain limits in slots 17 to 20 do not run in set and get pairs like their neighbours: the
    // order is SetMaxGain, GetMinGain, SetMinGain, GetMaxGain. Tidying them in the header would
    // break hosts that call by number.
    const Expected table[] = {
        {EntryOf(&SoundSource::SetPosition), 1, "SetPosition"},
        {EntryOf(&SoundSource::GetPosition), 2, "GetPosition"},
        {EntryOf(&SoundSource::SetDirection), 3, "SetDirection"},
        {EntryOf(&SoundSource::GetDirection), 4, "GetDirection"},
        {EntryOf(&SoundSource::SetVelocity), 5, "SetVelocity"},
        {EntryOf(&SoundSource::GetVelocity), 6, "GetVelocity"},
        {EntryOf(&SoundSource::MoveTo), 7, "MoveTo"},
        {EntryOf(&SoundSource::PlayWithRange), 8, "PlayWithRange"},
        {EntryOf(&SoundSource::Play), 9, "Play"},
        {EntryOf(&SoundSource::Stop), 10, "Stop"},
        {EntryOf(&SoundSource::Pause), 11, "Pause"},
        {EntryOf(&SoundSource::IsPlaying), 12, "IsPlaying"},
        {EntryOf(&SoundSource::IsPaused), 13, "IsPaused"},
        {EntryOf(&SoundSource::IsStopped), 14, "IsStopped"},
        {EntryOf(&SoundSource::SetGain), 15, "SetGain"},
        {EntryOf(&SoundSource::GetGain), 16, "GetGain"},
        {EntryOf(&SoundSource::SetMaxGain), 17, "SetMaxGain"},
        {EntryOf(&SoundSource::GetMinGain), 18, "GetMinGain"},
        {EntryOf(&SoundSource::SetMinGain), 19, "SetMinGain"},
        {EntryOf(&SoundSource::GetMaxGain), 20, "GetMaxGain"},
        {EntryOf(&SoundSource::SetMaxDistance), 21, "SetMaxDistance"},
        {EntryOf(&SoundSource::GetMaxDistance), 22, "GetMaxDistance"},
        {EntryOf(&SoundSource::SetReferenceDistance), 23, "SetReferenceDistance"},
        {EntryOf(&SoundSource::GetReferenceDistance), 24, "GetReferenceDistance"},
        {EntryOf(&SoundSource::SetCone), 25, "SetCone"},
        {EntryOf(&SoundSource::GetCone), 26, "GetCone"},
        {EntryOf(&SoundSource::GetDuration), 27, "GetDuration"},
        {EntryOf(&SoundSource::GetElapsed), 28, "GetElapsed"},
        {EntryOf(&SoundSource::AttachEffect), 29, "AttachEffect"},
        {EntryOf(&SoundSource::DetachEffect), 30, "DetachEffect"},
        {EntryOf(&SoundSource::HasEffect), 31, "HasEffect"},
        {EntryOf(&SoundSource::SetDirectFilter), 32, "SetDirectFilter"},
        {EntryOf(&SoundSource::SetEffectParameter), 33, "SetEffectParameter"},
        {EntryOf(&SoundSource::SetEffectParameterVector), 34, "SetEffectParameterVector"},
        {EntryOf(&SoundSource::LoadEffectPreset), 35, "LoadEffectPreset"},
        {EntryOf(&SoundSource::SetDirectFilterGains), 36, "SetDirectFilterGains"},
        {EntryOf(&SoundSource::SetEnvironment), 37, "SetEnvironment"},
        {EntryOf(&SourceProbe::Extra), 38, "(end of table)"},
    };
    for (const Expected& row : table) {
        // The row for Extra() expects slot 38, thus entry 39: two destructor entries and 37
        // operations come before it.
        EXPECT_EQ(row.entry, AfterDestructor(row.slot)) << row.name << " is not slot " << row.slot;
    }
}

TEST(AbiSlotOrder, RecorderHasDestructorStartAndStop) {
    EXPECT_EQ(EntryOf(&Recorder::StartRecording), AfterDestructor(1));
    EXPECT_EQ(EntryOf(&Recorder::StopRecording), AfterDestructor(2));
    // Entry 4: the destructor has 0 and 1, StartRecording() 2 and StopRecording() 3.
    EXPECT_EQ(EntryOf(&RecorderProbe::Extra), AfterDestructor(3));
}

TEST(AbiSlotOrder, EffectEnvironmentHasSevenSlotsStartingWithGetEffectIndex) {
    EXPECT_EQ(EntryOf(&EffectEnvironment::GetEffectIndex), 0);
    EXPECT_EQ(EntryOf(&EffectEnvironment::SetParameter), 1);
    EXPECT_EQ(EntryOf(&EffectEnvironment::SetParameterVector), 2);
    EXPECT_EQ(EntryOf(&EffectEnvironment::GetParameter), 3);
    EXPECT_EQ(EntryOf(&EffectEnvironment::LoadPreset), 4);
    EXPECT_EQ(EntryOf(&EffectEnvironment::SetGain), 5);
    EXPECT_EQ(EntryOf(&EffectEnvironment::GetGain), 6);
    EXPECT_EQ(EntryOf(&EnvironmentProbe::Extra), 7);
}

// A host written in another language knows only the entry numbers. Calling
// the library's objects that way shows the compiled tables behind the
// returned pointers are laid out as the headers say.
template <typename Function>
Function TableEntry(const void* object, std::ptrdiff_t entry) {
    // The object's first word points to its table; the result is that table as an array of
    // entries.
    void* const* table = *static_cast<void* const* const*>(object);
    Function function;
    void* raw = table[entry];
    // Function must match the operation's parameters and return type, with the object pointer
    // first in place of the implicit this; the compiler cannot check that here.
    std::memcpy(&function, &raw, sizeof function);
    return function;
}

// Calls by entry number are checked against calls by name, against a set and get by number, or
// against a known answer, so a call that landed in a neighbouring entry tends to show up as a
// wrong value.
TEST(AbiSlotOrder, HostCallsByEntryNumberReachTheRightOperations) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        AudioDevice* device = InitAudioDevice();
        ASSERT_NE(device, nullptr);

        auto isAuxSendCountKnown = TableEntry<bool (*)(AudioDevice*)>(device, 8);
        EXPECT_TRUE(isAuxSendCountKnown(device));
        auto isEffectSupported = TableEntry<bool (*)(AudioDevice*, unsigned)>(device, 11);
        EXPECT_EQ(isEffectSupported(device, 0), device->IsEffectSupported(0));
        EXPECT_FALSE(isEffectSupported(device, 13));
        auto getMetersPerUnit = TableEntry<float (*)(AudioDevice*)>(device, 7);
        device->SetMetersPerUnit(2.5f);
        EXPECT_FLOAT_EQ(getMetersPerUnit(device), 2.5f);

        AudioListener* listener = device->GetListener(0.0f, 0.0f, 0.0f);
        ASSERT_NE(listener, nullptr);
        auto setPosition =
            TableEntry<void (*)(AudioListener*, float, float, float)>(listener, AfterDestructor(1));
        setPosition(listener, 4.0f, 5.0f, 6.0f);
        float x = 0, y = 0, z = 0;
        listener->GetPosition(x, y, z);
        EXPECT_FLOAT_EQ(x, 4.0f);
        EXPECT_FLOAT_EQ(y, 5.0f);
        EXPECT_FLOAT_EQ(z, 6.0f);
        auto setGain = TableEntry<void (*)(AudioListener*, float)>(listener, AfterDestructor(8));
        auto getGain = TableEntry<float (*)(AudioListener*)>(listener, AfterDestructor(9));
        setGain(listener, 0.25f);
        EXPECT_FLOAT_EQ(getGain(listener), 0.25f);
        EXPECT_FLOAT_EQ(listener->GetGain(), 0.25f);

        SoundSource* source = device->CreateSource();
        ASSERT_NE(source, nullptr);
        // Slots 15 and 16 of a source are entries 16 and 17. The listener has its gain in slots 8
        // and 9, where a source has PlayWithRange() and Play(), so the numbers cannot be shared.
        auto setSourceGain = TableEntry<void (*)(SoundSource*, float)>(source, AfterDestructor(15));
        auto getSourceGain = TableEntry<float (*)(SoundSource*)>(source, AfterDestructor(16));
        setSourceGain(source, 0.5f);
        EXPECT_FLOAT_EQ(getSourceGain(source), 0.5f);
        auto hasEffect = TableEntry<bool (*)(SoundSource*)>(source, AfterDestructor(31));
        EXPECT_FALSE(hasEffect(source));

        // The appended slots.
        auto createEnvironment = TableEntry<EffectEnvironment* (*)(AudioDevice*, unsigned)>(device,
                                                                                            12);
        EffectEnvironment* room = createEnvironment(device, EffectReverb);
        ASSERT_NE(room, nullptr);
        auto getEffectIndex = TableEntry<unsigned (*)(EffectEnvironment*)>(room, 0);
        EXPECT_EQ(getEffectIndex(room), static_cast<unsigned>(EffectReverb));
        auto setParameter = TableEntry<bool (*)(EffectEnvironment*, int, float)>(room, 1);
        // A float& travels as an address under this ABI, so the callee writes straight into decay,
        // which starts at 0 to make a call without effect visible.
        auto getParameter = TableEntry<bool (*)(EffectEnvironment*, int, float&)>(room, 3);
        EXPECT_TRUE(setParameter(room, ReverbDecayTime, 4.0f));
        float decay = 0.0f;
        EXPECT_TRUE(getParameter(room, ReverbDecayTime, decay));
        EXPECT_FLOAT_EQ(decay, 4.0f);
        auto setRoomGain = TableEntry<void (*)(EffectEnvironment*, float)>(room, 5);
        auto getRoomGain = TableEntry<float (*)(EffectEnvironment*)>(room, 6);
        setRoomGain(room, 0.5f);
        EXPECT_FLOAT_EQ(getRoomGain(room), 0.5f);
        auto setEffectParameter =
            TableEntry<bool (*)(SoundSource*, int, float)>(source, AfterDestructor(33));
        // The room has just accepted this parameter, yet the source refuses it: an effect attached
        // to a source and an environment are set separately.
        EXPECT_FALSE(setEffectParameter(source, ReverbDecayTime, 4.0f)) << "no effect attached";
        auto setFilterGains =
            TableEntry<bool (*)(SoundSource*, float, float, float)>(source, AfterDestructor(36));
        EXPECT_FALSE(setFilterGains(source, 1.0f, 1.0f, 1.0f)) << "no filter applied";
        auto setEnvironment =
            TableEntry<bool (*)(SoundSource*, EffectEnvironment*)>(source, AfterDestructor(37));
        EXPECT_TRUE(setEnvironment(source, room));

        // The test deletes none of the objects it was given, as their destructors are closed to
        // the host; it ends with this call instead.
        TerminateAudioDevice();
    }));
}

}  // namespace
}  // namespace ostrel::test
