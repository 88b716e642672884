#pragma once

// The set-up the streaming-source tests share: an open device on OpenAL
// Soft's null backend, made the way InitAudioDevice makes it, inside a
// scenario child of its own.

#include <gtest/gtest.h>

#include <functional>

#include "device/openal_device.h"
#include "playback/streaming_source.h"
#include "runtime/staging_buffer.h"
#include "runtime/worker_threads.h"
#include "support/scenario.h"

namespace ostrel {

/// Runs `body` with an open device on the null backend; afterwards checks
/// that closing the device left no worker behind.
inline void WithDevice(const std::function<void(OpenAlDevice&)>& body) {
    ASSERT_TRUE(test::RunScenario(test::WithOutput(test::Output::NullDevice), [&] {
        PrepareSmallObjectAllocator();
        StartThreadRuntime();
        {
            OpenAlDevice device;
            ASSERT_TRUE(device.Open());
            body(device);
            device.Close();
            EXPECT_EQ(ListedWorkerCount(), 0) << "a worker outlived its source";
        }
        StopThreadRuntime();
    }));
}

inline StreamingSource& NewSource(OpenAlDevice& device) {
    return *static_cast<StreamingSource*>(device.CreateSource());
}

}  // namespace ostrel
