/*
 * Exercises the fusion of gyro and accelerometer samples. MotionSensor::update() feeds a
 * calibrator, which watches for still windows and turns them into a gyro bias, and a pose, which
 * tracks orientation and gravity; the gyro less the bias is the calibrated output. Some tests
 * drive the whole sensor, often after calibrate_still() has brought it to its first estimate,
 * while others fill in a calibrator or pose by hand to reach one branch. Samples are
 * deterministic, so tolerances cover rounding and convergence, not chance.
 */
#include "zarninput/motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zarninput {
namespace {

// Seconds per sample, so 100 samples make one second.
constexpr float kDt = 0.01f;

// Small deterministic noise with a period of four samples.
Vec3 still_gyro(int i) {
    // The offsets sum to 0.02, so over a full period the mean lies 0.005 above the base value,
    // 0.805 and not 0.8 on x. Tests therefore compare with a mean they add up themselves. Each
    // axis starts one step further on, so the three don't move together.
    static const float noise[4] = {0.03f, -0.02f, 0.05f, -0.04f};
    return {0.8f + noise[i % 4], -0.4f + noise[(i + 1) % 4], 0.3f + noise[(i + 2) % 4]};
}
// Accelerometer reading at rest. The pose's gravity settles at the opposite, (0, 1, 0).
const Vec3 kDown{0.0f, -1.0f, 0.0f};

// Feeds still samples until the first estimate; returns the number of samples fed.
int calibrate_still(MotionSensor& sensor, double mean_out[3]) {
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < 1000; ++i) {
        Vec3 g = still_gyro(i);
        for (int k = 0; k < 3; ++k) sum[k] += g[k];
        // Read before the update, because the call that produces the estimate may also change the
        // window. The small margin allows for rounding in the added time steps.
        float time_before = sensor.calibrator.window_time;
        sensor.update(g[0], g[1], g[2], kDown[0], kDown[1], kDown[2], kDt);
        if (sensor.bias.count == 1) {
            EXPECT_GE(time_before + kDt, sensor.tuning.still_settle_time - 1e-4f);
            // Dividing by all samples so far is right only if the window has run since the first
            // one, which the caller checks through window_samples.
            for (int k = 0; k < 3; ++k) mean_out[k] = sum[k] / (i + 1);
            return i + 1;
        }
        // Together with the check above this pins the moment down: the estimate comes neither
        // before the settle time nor later than the sample that reaches it.
        EXPECT_LT(sensor.calibrator.window_time, sensor.tuning.still_settle_time) << "no estimate at sample " << i;
    }
    ADD_FAILURE() << "never calibrated";
    return 0;
}

Vec3 conj_rotate(const Quat& q, const Vec3& v) {
    // q* v q, written out for the test.
    auto mul = [](const Quat& a, const Quat& b) {
        return Quat{a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                    a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
    };
    // The vector travels as a quaternion with w = 0. The conjugate equals the inverse only for a
    // quaternion of length 1, so q must be normalized.
    Quat r = mul(mul(Quat{q.w, -q.x, -q.y, -q.z}, Quat{0, v[0], v[1], v[2]}), q);
    return {r.x, r.y, r.z};
}

float norm(const Quat& q) { return std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z); }
float len(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(MotionFusion, FirstBiasOfAStillControllerIsTheWindowMean) {
    MotionSensor sensor;
    double mean[3];
    int samples = calibrate_still(sensor, mean);
    ASSERT_GT(samples, 0);
    EXPECT_EQ(sensor.calibrator.window_samples, samples); // one window, never restarted
    EXPECT_TRUE(sensor.calibrator.calibrated);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(sensor.bias.sum[k], sensor.calibrator.gyro_mean[k]) << k; // confidence 0: taken at once
        // The reference is summed in double and the sensor works in float, hence a tolerance here
        // and exact equality above.
        EXPECT_NEAR(sensor.bias.sum[k], mean[k], 1e-5) << k;
    }
    // kDown has length 1, and after one estimate the sum is just that length.
    EXPECT_FLOAT_EQ(sensor.bias.gravity_sum, 1.0f);
    Vec3 last = still_gyro(samples - 1);
    // The sample that completes the window is already corrected with the bias it produced.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(sensor.calibrated_gyro[k], last[k] - sensor.bias.sum[k]);
    EXPECT_GT(sensor.calibrator.confidence, 0.0f);
}

TEST(MotionFusion, LaterEstimatesBlendTowardsTheMean) {
    MotionSensor sensor;
    double mean[3];
    int samples = calibrate_still(sensor, mean);
    // Carrying on from the index samples keeps the noise pattern unbroken, so the window sees no
    // jump.
    for (int i = samples; i < samples + 100; ++i) {
        Vec3 g = still_gyro(i);
        sensor.update(g[0], g[1], g[2], kDown[0], kDown[1], kDown[2], kDt);
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sensor.bias.sum[k], sensor.calibrator.gyro_mean[k], 1e-3) << k;
    // Later estimates are blended into sum instead of being added as further entries, so sum can
    // be read as the bias itself.
    EXPECT_EQ(sensor.bias.count, 1);
}

TEST(MotionFusion, AKnockLowersToleranceAndRestartsTheWindow) {
    MotionSensor sensor;
    double mean[3];
    ASSERT_GT(calibrate_still(sensor, mean), 0);
    Vec3 bias_before = sensor.bias.sum;
    float tolerance = sensor.calibrator.tolerance;
    // Without a value above zero here, the later check that the knock clears it would prove
    // nothing.
    ASSERT_GT(sensor.calibrator.calibration_time, 0.0f);

    // Both gyro and accelerometer jump far from the still readings.
    sensor.update(40.0f, -25.0f, 10.0f, 0.3f, -0.9f, 0.1f, kDt);
    EXPECT_FLOAT_EQ(sensor.calibrator.tolerance, std::max(1.0f, tolerance - 0.1f));
    EXPECT_EQ(sensor.calibrator.window_samples, 0);
    EXPECT_EQ(sensor.calibrator.window_time, 0.0f);
    EXPECT_EQ(sensor.calibrator.calibration_time, 0.0f);
    EXPECT_FALSE(sensor.calibrator.calibrated);
    EXPECT_EQ(sensor.bias.sum, bias_before); // the last estimate stays in force

    // Never below 1.0.
    MotionSensor other;
    ASSERT_GT(calibrate_still(other, mean), 0);
    // 1.05 less the usual 0.1 would be 0.95, so this knock has to stop at the floor of 1.0.
    other.calibrator.tolerance = 1.05f;
    other.update(40.0f, -25.0f, 10.0f, 0.3f, -0.9f, 0.1f, kDt);
    EXPECT_EQ(other.calibrator.tolerance, 1.0f);
}

TEST(MotionFusion, AllZeroInputsChangeNothing) {
    MotionSensor sensor;
    // Ordinary samples come first, so that unchanged means more than still at the initial values.
    for (int i = 0; i < 20; ++i) sensor.update(5.0f, 1.0f, -2.0f, 0.0f, -1.0f, 0.1f, kDt);
    MotionSensor before = sensor;
    // Zero on all six axes counts as no data: even the sample count and window time stay put,
    // although time has passed.
    sensor.update(0, 0, 0, 0, 0, 0, kDt);
    EXPECT_EQ(sensor.calibrator.window_samples, before.calibrator.window_samples);
    EXPECT_EQ(sensor.calibrator.window_time, before.calibrator.window_time);
    EXPECT_EQ(sensor.calibrator.tolerance, before.calibrator.tolerance);
    EXPECT_EQ(sensor.pose.orientation.w, before.pose.orientation.w);
    EXPECT_EQ(sensor.pose.orientation.x, before.pose.orientation.x);
    EXPECT_EQ(sensor.pose.orientation.y, before.pose.orientation.y);
    EXPECT_EQ(sensor.pose.orientation.z, before.pose.orientation.z);
    EXPECT_EQ(sensor.pose.gravity, before.pose.gravity);
    EXPECT_EQ(sensor.pose.shakiness, before.pose.shakiness);
    EXPECT_EQ(sensor.calibrated_gyro, before.calibrated_gyro);
    EXPECT_EQ(sensor.accel, before.accel);
}

TEST(MotionFusion, ZeroAccelerometerRotatesGravityByTheGyroOnly) {
    MotionSensor sensor;
    for (int i = 0; i < 20; ++i) sensor.update(0.0f, 0.0f, 0.1f, 0.0f, -1.0f, 0.0f, kDt);
    MotionPose before = sensor.pose;
    ASSERT_GT(len(before.gravity), 0.0f);
    // 90 degrees per second for 0.1 s is a turn of 9 degrees, the angle expected below. The gyro
    // is not zero, so the sample is used even though the accelerometer gives nothing.
    sensor.update(0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.1f);
    const MotionPose& after = sensor.pose;
    EXPECT_EQ(after.smoothed_accel, before.smoothed_accel);
    EXPECT_EQ(after.shakiness, before.shakiness);
    EXPECT_NEAR(len(after.gravity), len(before.gravity), 1e-6);
    EXPECT_FLOAT_EQ(after.gravity[2], before.gravity[2]); // a turn about z keeps z
    // The z product can be left out of the dot product because the samples before had no z
    // acceleration and the turn is about z.
    float cos_angle = (after.gravity[0] * before.gravity[0] + after.gravity[1] * before.gravity[1]) /
                      (len(after.gravity) * len(before.gravity));
    // Rounding can push the cosine just above 1, where acos would return NaN; min prevents that.
    EXPECT_NEAR(std::acos(std::min(1.0f, cos_angle)) * 180.0f / 3.14159265f, 9.0f, 1e-3);
    // With a zero reading, gravity is all that remains of the linear acceleration.
    EXPECT_EQ(after.linear_accel, after.gravity);
    EXPECT_NEAR(norm(after.orientation), 1.0f, 1e-6);
}

TEST(MotionFusion, AssistanceIsNotUsedAlongGravity) {
    MotionTuning tuning;
    BiasEstimate bias;
    BiasCalibrator cal;
    // A long still window that ends tilted a little from where it began.
    const Vec3 gyro{0.5f, -0.25f, 0.75f};
    const Vec3 now{0.8f, 0.6f, 0.0f};
    // Minimum, maximum and mean all equal the sample, so the window has no spread and counts as
    // still.
    cal.gyro_min = cal.gyro_max = cal.gyro_mean = gyro;
    cal.accel_min = cal.accel_max = cal.accel_mean = now;
    // The squares add up to 0.64 + 0.25 + 0.1089 = 0.9989, close to the length 1 of now, so the
    // two differ in direction and hardly in strength.
    cal.accel_first = {0.8f, 0.5f, 0.33f};
    cal.window_samples = 100;
    cal.window_time = 2.5f;
    ASSERT_TRUE(cal.update_stillness(gyro, now, kDt, true, tuning, bias));
    EXPECT_EQ(bias.count, 1);
    EXPECT_EQ(bias.sum[0], gyro[0]); // |x| 0.8 > 0.7: the plain estimate
    // y at 0.6 and z at 0 are below the 0.7 limit, so these axes do get the assisted estimate.
    EXPECT_NE(bias.sum[1], gyro[1]); // the accelerometer's rotation removed
    EXPECT_NE(bias.sum[2], gyro[2]);
    EXPECT_FLOAT_EQ(bias.gravity_sum, 1.0f);

    BiasEstimate plain;
    BiasCalibrator same = cal;
    // The first call changed these four fields, so they are put back to make the second run start
    // from the same still window.
    same.calibration_time = 0.0f;
    same.confidence = 0.0f;
    same.window_samples = 100;
    same.window_time = 2.5f;
    // The same window with assistance off gives the raw gyro on all axes, so the differences above
    // come from the assistance alone.
    ASSERT_TRUE(same.update_stillness(gyro, now, kDt, false, tuning, plain));
    EXPECT_EQ(plain.sum, gyro);
}

TEST(MotionFusion, GravitySnapsWhenTheErrorIsBelowOneStep) {
    MotionTuning tuning;
    MotionPose pose;
    // The error is 0.0001, well below the step of 0.01 measured in the second half, so gravity
    // lands exactly on its target.
    pose.gravity = {0.0f, 0.9999f, 0.0f};
    pose.update({0, 0, 0}, kDown, 1.0f, 0.1f, tuning);
    EXPECT_EQ(pose.gravity, (Vec3{0.0f, 1.0f, 0.0f}));

    MotionPose far;
    far.gravity = {1.0f, 0.0f, 0.0f};
    far.update({0, 0, 0}, kDown, 1.0f, 0.1f, tuning);
    EXPECT_NE(far.gravity, (Vec3{0.0f, 1.0f, 0.0f}));
    // Starting about 1.41 away, gravity moves just 0.1 * 0.1 = 0.01 in one update and must not
    // snap.
    EXPECT_NEAR(len(Vec3{far.gravity[0] - 1.0f, far.gravity[1], far.gravity[2]}), 0.1f * 0.1f, 1e-5);
}

TEST(MotionFusion, StillGravityConvergesAndOrientationFollowsIt) {
    MotionSensor sensor;
    const Vec3 a{0.2f, -0.9f, 0.3f};
    // 1500 samples are 15 seconds, time enough for the small gravity steps to add up.
    for (int i = 0; i < 1500; ++i) sensor.update(0.01f, -0.02f, 0.01f, a[0], a[1], a[2], kDt);
    // Gravity takes the length measured during calibration, or 1 while there is no estimate yet.
    float g_len = sensor.bias.count ? sensor.bias.gravity_length() : 1.0f;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sensor.pose.gravity[k], -a[k] / len(a) * g_len, 1e-3) << k;
    Vec3 n = sensor.pose.gravity;
    float l = len(n);
    // Turned back by the orientation, gravity must point along -y in the world however the
    // controller is tilted; this ties the two parts of the pose together.
    Vec3 world = conj_rotate(sensor.pose.orientation, {n[0] / l, n[1] / l, n[2] / l});
    EXPECT_NEAR(world[0], 0.0f, 1e-3);
    EXPECT_NEAR(world[1], -1.0f, 1e-3);
    EXPECT_NEAR(world[2], 0.0f, 1e-3);
    EXPECT_NEAR(norm(sensor.pose.orientation), 1.0f, 1e-5);
}

} // namespace
} // namespace zarninput
