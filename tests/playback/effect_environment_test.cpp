// Effect parameters, presets, shared environments, filter gains and the
// honesty of effect slots, checked against what OpenAL Soft holds and
// accepts (the null backend; what is heard is in the e2e render tests).

#include <gtest/gtest.h>

#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <ostrel/ostrel.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "formats/efx_defaults.h"
#include "openal/al_capabilities.h"
#include "openal/reverb_presets.h"
#include "playback/openal_environment.h"
#include "playback/playback_device.h"

namespace ostrel {
namespace {

// NaN compares false with every number, so a check such as "below minimum or above maximum" would
// let it through. The tests pass it wherever a range is enforced.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Every parameter of every kind the driver has, at both ends of EFX's
// range, is taken by OpenAL Soft and read back; just outside either end, a
// fraction for an integer and NaN are refused and leave the value held.
TEST(EffectEnvironment, EveryParameterTakesItsRangeAndRefusesWhatLiesOutside) {
    WithDevice([](OpenAlDevice& device) {
        for (unsigned index = 0; index < EffectIndexCount; ++index) {
            SCOPED_TRACE(EffectIndexName(index));
            EffectEnvironment* environment = device.CreateEnvironment(index);
            // Holds both ways: a supported kind must give an environment, and an unsupported one
            // must give null rather than an environment that does nothing.
            ASSERT_EQ(environment != nullptr, device.IsEffectSupported(index));
            if (environment == nullptr) continue;
            EXPECT_EQ(environment->GetEffectIndex(), index);
            const formats::EffectDefaults& kind = *formats::ParametersOfEffect(index);
            for (std::size_t i = 0; i < kind.parameterCount; ++i) {
                const formats::EfxParameter& p = kind.parameters[i];
                SCOPED_TRACE(p.name);
                // Scalar and vector parameters are reached by separate calls, and each call
                // refuses the other sort. The vectors are judged by length: (0.6, 0, 0.8) has
                // length 1 and is taken, while (0.8, 0.8, 0) has about 1.13 and is refused
                // although each component is below 1.
                if (p.type == formats::EfxValueType::Vector) {
                    float ignored = 0.0f;
                    EXPECT_FALSE(environment->SetParameter(p.number, 0.0f));
                    EXPECT_FALSE(environment->GetParameter(p.number, ignored));
                    EXPECT_TRUE(environment->SetParameterVector(p.number, 0.6f, 0.0f, 0.8f));
                    EXPECT_FALSE(environment->SetParameterVector(p.number, 0.8f, 0.8f, 0.0f));
                    EXPECT_FALSE(environment->SetParameterVector(p.number, NaN, 0.0f, 0.0f));
                    continue;
                }
                EXPECT_FALSE(environment->SetParameterVector(p.number, 0.0f, 0.0f, 0.0f));
                float held = -1.0f;
                ASSERT_TRUE(environment->GetParameter(p.number, held));
                // What a new environment holds: the library's settings or EFX's.
                EXPECT_FLOAT_EQ(held, p.value);
                // The maximum goes last on purpose: it is the value the refusal loop below expects
                // to find still held.
                for (float value : {p.minimum, p.maximum}) {
                    EXPECT_TRUE(environment->SetParameter(p.number, value)) << value;
                    ASSERT_TRUE(environment->GetParameter(p.number, held));
                    EXPECT_FLOAT_EQ(held, value);
                }
                // The step outside grows with the range, so it is not lost in float rounding when
                // the limits are large. For a range of 0 to 1 the refused values are -0.0101 and
                // 1.0101.
                const float span = p.maximum - p.minimum;
                std::vector<float> refused = {p.minimum - 0.01f * span - 1e-4f,
                                              p.maximum + 0.01f * span + 1e-4f, NaN};
                // Half above the minimum lies inside the range of an integer parameter, so only a
                // check for whole numbers can refuse it.
                if (p.type == formats::EfxValueType::Integer) refused.push_back(p.minimum + 0.5f);
                for (float value : refused) {
                    EXPECT_FALSE(environment->SetParameter(p.number, value)) << value;
                    ASSERT_TRUE(environment->GetParameter(p.number, held));
                    EXPECT_FLOAT_EQ(held, p.maximum) << "a refused value changed the effect";
                }
            }
            float ignored = 0.0f;
            // Numbers that belong to no kind: 0x18 is one past 0x0017, the last EAX reverb
            // parameter in efx.h. Reading must fail as well as setting.
            for (int number : {0, 0x18, -1}) {
                EXPECT_FALSE(environment->SetParameter(number, 0.5f));
                EXPECT_FALSE(environment->GetParameter(number, ignored));
            }
        }
    });
}

// The preset table is held to efx-presets.h itself: each name is its macro's
// without the prefix, in lower case, and each preset's 27 numbers are the
// macro's, in order.
TEST(ReverbPresets, NamesAndSettingsAreThoseOfEfxPresetsH) {
    std::ifstream in("/usr/include/AL/efx-presets.h");
    ASSERT_TRUE(in) << "libopenal-dev's efx-presets.h is missing";
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    // Group 1 is the name after the prefix, group 2 what stands between the outer braces on the
    // line after the backslash. The greedy match runs to the last brace of that line, so the inner
    // braces of the two pan vectors stay inside group 2.
    const std::regex macro(R"(#define EFX_REVERB_PRESET_(\w+) \\\s*\{([^\n]*)\})");
    // The hexadecimal form is for the decay HF limit, the one integer of a preset; the others are
    // decimals with a point and an f suffix.
    const std::regex number(R"(0x[0-9A-Fa-f]+|-?[0-9]+\.[0-9]+f)");
    std::size_t index = 0;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), macro);
         it != std::sregex_iterator(); ++it, ++index) {
        // Stops before the table is read past its end if the header has more presets than it.
        ASSERT_LT(index, ReverbPresetCount);
        std::string name = (*it)[1];
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(name, ReverbPresetNames[index]);
        std::vector<double> numbers;
        const std::string body = (*it)[2];
        for (auto n = std::sregex_iterator(body.begin(), body.end(), number);
             n != std::sregex_iterator(); ++n) {
            // std::stod reads 0x1 as 1 and stops at the f suffix, so both forms convert without
            // trimming.
            numbers.push_back(std::stod(n->str(), nullptr));
        }
        ASSERT_EQ(numbers.size(), 27u) << name;
        const EFXEAXREVERBPROPERTIES& p = ReverbPresetAt(index);
        // The order must be that of the struct's initializer, since numbers are compared by
        // position. The 21 single fields and two pans of three components make 27.
        const double fields[27] = {p.flDensity,
                                   p.flDiffusion,
                                   p.flGain,
                                   p.flGainHF,
                                   p.flGainLF,
                                   p.flDecayTime,
                                   p.flDecayHFRatio,
                                   p.flDecayLFRatio,
                                   p.flReflectionsGain,
                                   p.flReflectionsDelay,
                                   p.flReflectionsPan[0],
                                   p.flReflectionsPan[1],
                                   p.flReflectionsPan[2],
                                   p.flLateReverbGain,
                                   p.flLateReverbDelay,
                                   p.flLateReverbPan[0],
                                   p.flLateReverbPan[1],
                                   p.flLateReverbPan[2],
                                   p.flEchoTime,
                                   p.flEchoDepth,
                                   p.flModulationTime,
                                   p.flModulationDepth,
                                   p.flAirAbsorptionGainHF,
                                   p.flHFReference,
                                   p.flLFReference,
                                   p.flRoomRolloffFactor,
                                   static_cast<double>(p.iDecayHFLimit)};
        // The table holds floats and the text was read as doubles, so 0.1 differs slightly between
        // them; closeness is asked for, not equality.
        for (int f = 0; f < 27; ++f) EXPECT_NEAR(fields[f], numbers[f], 1e-4) << name << " " << f;
        // Compares addresses: the lookup must return the table's own entry, and a copy with equal
        // numbers would fail.
        EXPECT_EQ(FindReverbPreset(name), &p);
    }
    // The assertion in the loop catches a header with more presets; this one catches fewer,
    // including a pattern that matched nothing and so left the loop body unrun.
    EXPECT_EQ(index, ReverbPresetCount);
    EXPECT_EQ(FindReverbPreset("Generic"), nullptr) << "names are lower case";
    EXPECT_EQ(FindReverbPreset(""), nullptr);
}

// Every preset loads into both reverbs and sets what each of them has.
TEST(ReverbPresets, EveryPresetLoadsIntoBothReverbs) {
    WithDevice([](OpenAlDevice& device) {
        // Both environments live through the whole loop, so each preset is loaded over the one
        // before it and has to replace its values.
        EffectEnvironment* eax = device.CreateEnvironment(EffectEaxReverb);
        EffectEnvironment* standard = device.CreateEnvironment(EffectReverb);
        ASSERT_NE(eax, nullptr);
        ASSERT_NE(standard, nullptr);
        for (std::size_t i = 0; i < ReverbPresetCount; ++i) {
            const EFXEAXREVERBPROPERTIES& preset = ReverbPresetAt(i);
            SCOPED_TRACE(ReverbPresetNames[i]);
            ASSERT_TRUE(eax->LoadPreset(ReverbPresetNames[i]));
            ASSERT_TRUE(standard->LoadPreset(ReverbPresetNames[i]));
            float value = 0.0f;
            ASSERT_TRUE(eax->GetParameter(EaxReverbDecayTime, value));
            EXPECT_FLOAT_EQ(value, preset.flDecayTime);
            // Echo time and the low-frequency gain exist only in the EAX reverb, so they show that
            // its load goes beyond the parameters both kinds share.
            ASSERT_TRUE(eax->GetParameter(EaxReverbEchoTime, value));
            EXPECT_FLOAT_EQ(value, preset.flEchoTime);
            ASSERT_TRUE(eax->GetParameter(EaxReverbGainLf, value));
            EXPECT_FLOAT_EQ(value, preset.flGainLF);
            ASSERT_TRUE(standard->GetParameter(ReverbDecayTime, value));
            EXPECT_FLOAT_EQ(value, preset.flDecayTime);
            ASSERT_TRUE(standard->GetParameter(ReverbLateReverbGain, value));
            EXPECT_FLOAT_EQ(value, preset.flLateReverbGain);
            // What the preset sets, as the library tells it to the tools.
            EXPECT_EQ(PresetValue(preset, EffectEaxReverb, EaxReverbEchoTime), preset.flEchoTime);
            EXPECT_EQ(PresetValue(preset, EffectReverb, ReverbDecayTime), preset.flDecayTime);
            // No value is told for a pan, which is three numbers, nor for the standard reverb's
            // decay HF limit.
            EXPECT_FALSE(PresetValue(preset, EffectEaxReverb, EaxReverbLateReverbPan));
            EXPECT_FALSE(PresetValue(preset, EffectReverb, ReverbDecayHfLimit));
        }
        EXPECT_FALSE(eax->LoadPreset("nowhere"));
        float decay = 0.0f;
        ASSERT_TRUE(eax->GetParameter(EaxReverbDecayTime, decay));
        // The last preset of the loop is still loaded, so its decay time shows that the unknown
        // name changed nothing.
        EXPECT_FLOAT_EQ(decay, ReverbPresetAt(ReverbPresetCount - 1).flDecayTime);
        EffectEnvironment* chorus = device.CreateEnvironment(EffectChorus);
        ASSERT_NE(chorus, nullptr);
        EXPECT_FALSE(chorus->LoadPreset("generic")) << "a chorus takes no reverb preset";
    });
}

// The source's own effect: its parameters change what OpenAL holds and
// last through Play until the next attach; every refusal changes nothing.
TEST(EffectEnvironment, ASourcesEffectParametersLastUntilTheNextAttach) {
    WithDevice([](OpenAlDevice& device) {
        StreamingSource& source = NewSource(device);
        const EfxEntryPoints& efx = Capabilities().efx;
        EXPECT_FALSE(source.SetEffectParameter(ReverbDecayTime, 3.0f)) << "no effect attached";
        EXPECT_FALSE(source.LoadEffectPreset("cave"));
        ASSERT_TRUE(source.AttachEffect(EffectReverb));
        // Asks the source for its effect at each call instead of keeping the name, so the reading
        // follows a re-attach. It makes sense only while a standard reverb is attached.
        const auto decay = [&] {
            ALfloat value = 0.0f;
            efx.getEffectf(source.OpenAlEffect(), AL_REVERB_DECAY_TIME, &value);
            return value;
        };
        EXPECT_TRUE(source.SetEffectParameter(ReverbDecayTime, 3.5f));
        EXPECT_FLOAT_EQ(decay(), 3.5f);
        // EFX allows a decay time from 0.1 to 20 seconds, so these lie just above, just below, and
        // outside any comparison.
        for (float refused : {20.5f, 0.05f, NaN})
            EXPECT_FALSE(source.SetEffectParameter(ReverbDecayTime, refused));
        EXPECT_FALSE(source.SetEffectParameter(0x0017, 1.0f)) << "an EAX reverb's number";
        EXPECT_FALSE(source.SetEffectParameterVector(EaxReverbLateReverbPan, 0, 0, 0));
        EXPECT_FALSE(source.LoadEffectPreset("nowhere"));
        // One reading covers the whole row of refusals above: wrong range, wrong kind, wrong call
        // and unknown preset all leave 3.5.
        EXPECT_FLOAT_EQ(decay(), 3.5f);
        EXPECT_TRUE(source.LoadEffectPreset("hangar"));
        EXPECT_FLOAT_EQ(decay(), 10.05f);
        ASSERT_TRUE(source.AttachEffect(EffectEaxReverb));
        EXPECT_TRUE(source.SetEffectParameterVector(EaxReverbLateReverbPan, 0.0f, 0.0f, -1.0f));
        // Goes back to the first kind after a detour through another. Neither the 3.5 set by hand
        // nor the preset's 10.05 may come back with it.
        ASSERT_TRUE(source.AttachEffect(EffectReverb));
        EXPECT_FLOAT_EQ(decay(), 1.49f) << "a new attach starts from the library's settings";
        ASSERT_TRUE(source.AttachEffect(EffectChorus));
        EXPECT_FALSE(source.LoadEffectPreset("generic"));
        EXPECT_TRUE(source.SetEffectParameter(ChorusWaveform, 0.0f));
        // The phase is an integer in EFX, so 10.5 is refused for its fraction although it lies
        // within the range.
        EXPECT_FALSE(source.SetEffectParameter(ChorusPhase, 10.5f));
        source.DetachEffect();
        // The parameter was accepted just before the detach, so the refusal here comes from the
        // missing effect, not from the number or value.
        EXPECT_FALSE(source.SetEffectParameter(ChorusWaveform, 1.0f));
        EXPECT_EQ(source.OpenAlEffectSlot(), 0u) << "the slot went back at the detach";
    });
}

// Sources take no slot until they attach, so slots go to those that use
// them; past OpenAL's last slot attaches and environments answer false.
TEST(EffectEnvironment, SlotsGoOnlyToSourcesThatAttachAndRunOutHonestly) {
    WithDevice([](OpenAlDevice& device) {
        std::vector<StreamingSource*> sources;
        // Creating all the sources before any attach shows that mere existence costs no slot, even
        // for more sources than there are slots.
        for (int i = 0; i < 80; ++i) sources.push_back(&NewSource(device));
        for (StreamingSource* source : sources) EXPECT_EQ(source->OpenAlEffectSlot(), 0u);
        int attached = 0;
        for (StreamingSource* source : sources) {
            const bool took = source->AttachEffect(EffectReverb);
            EXPECT_EQ(source->HasEffect(), took);
            if (took) {
                EXPECT_NE(source->OpenAlEffectSlot(), 0u);
                ++attached;
            } else {
                EXPECT_EQ(source->OpenAlEffectSlot(), 0u);
            }
        }
        EXPECT_GE(attached, 16);
        // The later use of sources[attached] depends on this bound: it must exist and be a source
        // that was refused.
        EXPECT_LT(attached, 80) << "more effects than OpenAL Soft has slots";
        // An environment needs a slot of its own, so it fails as well once the sources have taken
        // them all.
        EXPECT_EQ(device.CreateEnvironment(EffectReverb), nullptr);
        // A refused re-attach keeps the effect that was attached.
        StreamingSource& holder = *sources[0];
        // No slot is given back during the loop, so the holders are the first ones in the list.
        // With 64 attached, sources[63] gives its slot up here and sources[64] is the first that
        // was refused.
        sources[attached - 1]->DetachEffect();
        // The environment takes the slot just freed, so all are in use again when the next lines
        // try a newcomer and a source that already has one.
        EffectEnvironment* room = device.CreateEnvironment(EffectReverb);
        ASSERT_NE(room, nullptr) << "the slot given back is free again";
        EXPECT_FALSE(sources[attached]->AttachEffect(EffectEcho));
        EXPECT_FALSE(sources[attached]->HasEffect());
        EXPECT_TRUE(holder.AttachEffect(EffectEcho)) << "a source re-attaches in its own slot";
        ALint type = 0;
        // Reads the kind back from OpenAL, because a true result alone would not show that the
        // reverb was replaced by the echo.
        Capabilities().efx.getEffecti(holder.OpenAlEffect(), AL_EFFECT_TYPE, &type);
        EXPECT_EQ(type, AL_EFFECT_ECHO);
        // Joining an environment uses the environment's slot, so it works even with none left.
        EXPECT_TRUE(holder.SetEnvironment(room));
    });
}

// Filter gains in the order of each kind's table, checked in what OpenAL
// holds; refusals change nothing.
TEST(EffectEnvironment, FilterGainsFollowEachKindsOrder) {
    WithDevice([](OpenAlDevice& device) {
        const EfxEntryPoints& efx = Capabilities().efx;
        struct Case {
            int kind;
            // In the order SetDirectFilterGains takes its arguments. The length also tells how
            // many of the three gains count for this kind.
            std::vector<ALenum> parameters;
        };
        const Case cases[] = {
            {FilterLowpass, {AL_LOWPASS_GAIN, AL_LOWPASS_GAINHF}},
            {FilterHighpass, {AL_HIGHPASS_GAIN, AL_HIGHPASS_GAINLF}},
            {FilterBandpass, {AL_BANDPASS_GAIN, AL_BANDPASS_GAINLF, AL_BANDPASS_GAINHF}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(FilterKindName(c.kind));
            StreamingSource& source = NewSource(device);
            EXPECT_FALSE(source.SetDirectFilterGains(1.0f, 1.0f, 1.0f)) << "no filter yet";
            ASSERT_TRUE(source.SetDirectFilter(c.kind));
            // Starts at -1, which no filter gain can be, so a read that stores nothing cannot pass
            // for a held value.
            const auto held = [&](std::size_t i) {
                ALfloat value = -1.0f;
                efx.getFilterf(source.OpenAlFilter(), c.parameters[i], &value);
                return value;
            };
            ASSERT_TRUE(source.SetDirectFilterGains(0.25f, 0.5f, 0.75f));
            // Three different values, so gains written to each other's parameters would show; a
            // two-gain kind compares only the first two.
            const float expected[3] = {0.25f, 0.5f, 0.75f};
            for (std::size_t i = 0; i < c.parameters.size(); ++i)
                EXPECT_FLOAT_EQ(held(i), expected[i]);
            // Each row has one bad value, in the first or second gain, which all three kinds use.
            // The other gains are valid, so writing them before the check fails would also be seen
            // below.
            for (const auto& refused : std::vector<std::vector<float>>{
                     {1.5f, 1.0f, 1.0f}, {1.0f, -0.1f, 1.0f}, {NaN, 1.0f, 1.0f}}) {
                EXPECT_FALSE(source.SetDirectFilterGains(refused[0], refused[1], refused[2]));
            }
            for (std::size_t i = 0; i < c.parameters.size(); ++i)
                EXPECT_FLOAT_EQ(held(i), expected[i]);
            // The third gain means nothing to a two-gain kind, so it is not checked there.
            EXPECT_EQ(source.SetDirectFilterGains(1.0f, 1.0f, 2.0f), c.parameters.size() == 2);
        }
    });
}

// Follows one environment through its gain, its place beside a source's own effect, and many
// sources sharing it, and leaves sources inside when the device closes.
TEST(EffectEnvironment, GainSendsAndTerminateWithSourcesInside) {
    WithDevice([](OpenAlDevice& device) {
        EffectEnvironment* room = device.CreateEnvironment(EffectReverb);
        ASSERT_NE(room, nullptr);
        EXPECT_FLOAT_EQ(room->GetGain(), 1.0f);
        room->SetGain(0.25f);
        EXPECT_FLOAT_EQ(room->GetGain(), 0.25f);
        room->SetGain(2.0f);
        EXPECT_FLOAT_EQ(room->GetGain(), 0.25f) << "OpenAL drops a gain above 1";
        // The count is one past the last valid index, the nearest value that must be refused.
        EXPECT_EQ(device.CreateEnvironment(EffectIndexCount), nullptr);
        EXPECT_EQ(device.CreateEnvironment(EffectVocalMorpher) != nullptr,
                  device.IsEffectSupported(EffectVocalMorpher));
        // The slot's name is read through the OpenAL class; the cast relies on an OpenAlDevice
        // creating environments of that class.
        const auto* own = static_cast<OpenAlEnvironment*>(room);
        StreamingSource& source = NewSource(device);
        ASSERT_TRUE(source.AttachEffect(EffectEcho));
        ASSERT_TRUE(source.SetEnvironment(room));
        // Send 0 stays the source's own effect; the environment has send 1.
        EXPECT_TRUE(source.SetEnvironment(room)) << "again is no change";
        // Different slots mean that the source feeds its echo and the shared reverb side by side,
        // neither replacing the other.
        EXPECT_NE(own->SlotName(), source.OpenAlEffectSlot());
        std::vector<StreamingSource*> many;
        // All 40 sources send into the one slot of the room; none attaches an effect, so none
        // needs a slot of its own.
        for (int i = 0; i < 40; ++i) {
            many.push_back(&NewSource(device));
            EXPECT_TRUE(many.back()->SetEnvironment(room));
        }
        // Null takes this source out of the environment; the others stay in it.
        EXPECT_TRUE(many.front()->SetEnvironment(nullptr));
        // Close (in WithDevice) ends with sources still in the environment.
    });
}

}  // namespace
}  // namespace ostrel
