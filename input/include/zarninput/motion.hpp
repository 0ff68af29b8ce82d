// Gyroscope bias removal and orientation tracking for controllers with motion sensors.
// Rates in degrees per second, accelerations in g, time in seconds.
#pragma once

#include <array>

namespace zarninput {

using Vec3 = std::array<float, 3>;

struct MotionTuning {
    int still_min_samples = 10;
    float still_min_window = 0.5f;
    float still_settle_time = 2.0f;
    float still_max_tolerance = 2.0f;
    float still_threshold_growth = 0.2f;
    float still_tolerance_growth = 0.1f;
    float still_tolerance_drop = 0.1f;
    float bias_ease_time = 3.0f;
    float bias_half_life = 0.1f;
    float confidence_gain = 1.0f;
    float still_gyro_threshold = -1.0f;  // negative: adaptive
    float still_accel_threshold = -1.0f; // negative: adaptive
    // Constants of the accelerometer-only calibrator, which this system never runs.
    float fusion_smoothing = 2.0f;
    float fusion_max_angular_accel = 20.0f;
    float fusion_ease_time = 3.0f;
    float fusion_half_life = 0.1f;
    float fusion_confidence_gain = 1.0f;
    float gravity_shaky_high = 0.4f;
    float gravity_shaky_low = 0.01f;
    float gravity_rate_still = 1.0f;
    float gravity_rate_shaky = 0.1f;
    float gravity_gyro_factor = 0.1f;
    float gravity_gyro_low = 0.05f;
    float gravity_gyro_high = 0.25f;
    float gravity_rate_floor = 0.01f;
};

struct Quat {
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;
};

struct MotionPose {
    Quat orientation;
    Vec3 linear_accel{};
    Vec3 gravity{}; // gravity in the controller's frame, about the gravity length long
    Vec3 smoothed_accel{};
    float shakiness = 0.0f;
    float smoothing_half_time = 0.25f;

    void update(const Vec3& gyro, const Vec3& accel, float gravity_length, float dt, const MotionTuning& tuning);
};

struct BiasEstimate {
    Vec3 sum{};
    float gravity_sum = 0.0f;
    int count = 0;

    Vec3 bias() const;            // (0, 0, 0) without an estimate
    float gravity_length() const; // 1.0 without an estimate
};

struct BiasCalibrator {
    // The current stillness window.
    Vec3 gyro_min{}, gyro_max{}, gyro_mean{};
    Vec3 accel_min{}, accel_max{}, accel_mean{};
    Vec3 accel_first{};
    int window_samples = 0;
    float window_time = 0.0f;

    Vec3 gyro_threshold{1.0f, 1.0f, 1.0f};
    Vec3 accel_threshold{0.25f, 0.25f, 0.25f};
    float tolerance = 1.0f;
    float confidence = 0.0f;
    float calibration_time = 0.0f;
    bool calibrated = false; // whether the last sample produced an estimate

    void add_window_sample(const Vec3& gyro, const Vec3& accel, float dt);
    // Writes a new estimate into bias and returns true once the controller has lain still long enough.
    bool update_stillness(const Vec3& gyro, const Vec3& accel, float dt, bool assisted, const MotionTuning& tuning,
                          BiasEstimate& bias);
};

struct MotionSensor {
    // Stillness calibration with accelerometer assistance is the only mode this system uses.
    static constexpr int calibration_mode = 3;
    static constexpr bool manual_calibration = false;

    MotionTuning tuning;
    Vec3 calibrated_gyro{};
    Vec3 accel{};
    MotionPose pose;
    BiasEstimate bias;
    BiasCalibrator calibrator;

    void update(float gx, float gy, float gz, float ax, float ay, float az, float dt);
};

} // namespace zarninput
