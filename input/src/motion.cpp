// Gyroscope bias learnt while the controller lies still, and orientation with gravity tracking.
#include "zarninput/motion.hpp"

#include <algorithm>
#include <cmath>

namespace zarninput {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 operator*(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 operator-(const Vec3& a) { return {-a[0], -a[1], -a[2]}; }
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length_sq(const Vec3& a) { return dot(a, a); }
float length(const Vec3& a) { return std::sqrt(length_sq(a)); }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector comes back unchanged, which spares the callers a division by zero.
Vec3 normalized_or_self(const Vec3& a) {
    float len = length(a);
    return len != 0.0f ? a * (1.0f / len) : a;
}
bool all_zero(const Vec3& a) { return a[0] == 0.0f && a[1] == 0.0f && a[2] == 0.0f; }

// The Hamilton product. It is not commutative, so the operand order at each call matters.
Quat mul(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
Quat conjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

// q* v q: a vector of the previous frame seen in the frame rotated by q.
Vec3 rotate_into(const Quat& q, const Vec3& v) {
    Quat r = mul(mul(conjugate(q), Quat{0.0f, v[0], v[1], v[2]}), q);
    return {r.x, r.y, r.z};
}

// The axis must have unit length. A zero axis with a zero angle, as for a controller that is not
// turning, gives the identity.
Quat axis_angle_half(const Vec3& axis, float half_angle) {
    float s = std::sin(half_angle);
    return {std::cos(half_angle), axis[0] * s, axis[1] * s, axis[2] * s};
}

void normalize(Quat& q) {
    float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (len > 0.0f) {
        q.w /= len;
        q.x /= len;
        q.y /= len;
        q.z /= len;
    }
}

float grow(float tolerance, float dt, const MotionTuning& t) {
    return std::min(t.still_max_tolerance, tolerance + t.still_tolerance_growth * dt);
}

} // namespace

// The stored sum is divided by count. update_stillness() stores a finished estimate with count 1,
// so the division then changes nothing; before the first estimate the bias is zero and the gravity
// length 1.
Vec3 BiasEstimate::bias() const { return count >= 1 ? sum * (1.0f / float(count)) : Vec3{}; }

float BiasEstimate::gravity_length() const { return count >= 1 ? gravity_sum / float(count) : 1.0f; }

// The first sample seeds the extremes and means, and later ones update the means in place: 2
// followed by 4 gives 2 + (4 - 2) / 2 = 3. window_samples and window_time have to be reset
// together, since this method restarts just the former's statistics.
void BiasCalibrator::add_window_sample(const Vec3& gyro, const Vec3& a, float dt) {
    if (window_samples == 0) {
        gyro_min = gyro_max = gyro_mean = gyro;
        accel_min = accel_max = accel_mean = accel_first = a;
        window_samples = 1;
    } else {
        ++window_samples;
        float n = float(window_samples);
        for (int i = 0; i < 3; ++i) {
            gyro_min[i] = std::min(gyro_min[i], gyro[i]);
            gyro_max[i] = std::max(gyro_max[i], gyro[i]);
            gyro_mean[i] += (gyro[i] - gyro_mean[i]) / n;
            accel_min[i] = std::min(accel_min[i], a[i]);
            accel_max[i] = std::max(accel_max[i], a[i]);
            accel_mean[i] += (a[i] - accel_mean[i]) / n;
        }
    }
    window_time += dt;
}

// Returns true when this sample has updated the bias. The window must first be long enough, then
// show no movement, then last for the settle time; movement starts a new window.
bool BiasCalibrator::update_stillness(const Vec3& gyro, const Vec3& a, float dt, bool assisted, const MotionTuning& t,
                                      BiasEstimate& bias) {
    if (all_zero(gyro) && all_zero(a)) return false;
    add_window_sample(gyro, a, dt);

    for (int i = 0; i < 3; ++i) {
        // A tuning threshold of zero or more is used as given. A negative one means the threshold
        // is learnt: it grows with time until confidence reaches 1, and quieter windows pull it
        // down again below.
        if (t.still_gyro_threshold >= 0.0f) {
            gyro_threshold[i] = t.still_gyro_threshold;
        } else if (confidence < 1.0f) {
            gyro_threshold[i] += t.still_threshold_growth * dt;
        }
        if (t.still_accel_threshold >= 0.0f) {
            accel_threshold[i] = t.still_accel_threshold;
        } else if (confidence < 1.0f) {
            accel_threshold[i] += t.still_threshold_growth * dt;
        }
    }

    if (window_samples < t.still_min_samples || window_time < t.still_min_window) {
        tolerance = grow(tolerance, dt, t);
        return false;
    }

    bool moved = false;
    for (int i = 0; i < 3; ++i) {
        float gyro_range = gyro_max[i] - gyro_min[i];
        float accel_range = accel_max[i] - accel_min[i];
        // Lowering the threshold to the range just seen comes before the comparison, so with a
        // tolerance of at least 1 the quietest window so far counts as still. A threshold of 0.2
        // and a range of 0.1 give 0.1; at tolerance 2, a later range of 0.3 exceeds 0.2 and counts
        // as movement.
        gyro_threshold[i] = std::min(gyro_threshold[i], gyro_range);
        accel_threshold[i] = std::min(accel_threshold[i], accel_range);
        if (gyro_range > gyro_threshold[i] * tolerance || accel_range > accel_threshold[i] * tolerance) moved = true;
    }
    if (moved) {
        // Movement after calibration had begun makes the test stricter, though not below 1.
        // Without it the test loosens, so a noisy sensor can eventually pass as still.
        if (calibration_time > 0.0f) {
            tolerance = std::max(1.0f, tolerance - t.still_tolerance_drop);
            calibration_time = 0.0f;
        } else {
            tolerance = grow(tolerance, dt, t);
        }
        window_samples = 0;
        window_time = 0.0f;
        calibrated = false;
        return false;
    }

    if (window_time < t.still_settle_time) {
        tolerance = grow(tolerance, dt, t);
        calibrated = false;
        return false;
    }

    calibration_time = std::min(t.bias_ease_time, calibration_time + dt);
    Vec3 old = bias.sum * (1.0f / float(std::max(1, bias.count)));
    float k = 0.0f;
    // k is the share of the old bias that is kept. Zero confidence gives k = 0 and takes the
    // window's mean at once. Fully eased in, a dt equal to the half-life gives k = 0.5, halfway
    // between old and mean; early in the calibration k is nearer 1, so the bias moves gently.
    float half_life = t.bias_half_life * confidence;
    if (half_life > 0.0f) {
        float e = t.bias_ease_time > 0.0f ? -calibration_time / t.bias_ease_time : -1.0f;
        k = std::exp2(e * dt / half_life);
    }
    const Vec3& m = gyro_mean;
    Vec3 estimate = m + (old - m) * k;
    confidence = std::min(1.0f, confidence + t.confidence_gain * dt);

    if (assisted) {
        Vec3 d0 = normalized_or_self(accel_first);
        Vec3 d1 = normalized_or_self(a);
        // The rotation the accelerometer saw over the window, as a rate in degrees per second.
        Vec3 c = cross(d1, d0);
        float c_len = length(c);
        if (c_len > 0.0f) {
            // Rounding can push the dot product just past 1, where acos would return NaN. One
            // degree of turn over a 0.5 s window gives c a length of 2.
            float angle = std::acos(std::clamp(dot(d0, d1), -1.0f, 1.0f));
            c = c * (angle * 180.0f / kPi / window_time / c_len);
        }
        Vec3 seen = m - c;
        Vec3 assisted_estimate = seen + (old - seen) * k;
        // An axis along gravity sees no rotation in the accelerometer.
        for (int i = 0; i < 3; ++i) {
            if (!(std::fabs(d1[i]) > 0.7f)) estimate[i] = assisted_estimate[i];
        }
    }

    bias.sum = estimate;
    bias.gravity_sum = length(accel_mean);
    bias.count = 1;
    calibrated = true;
    return true;
}

// Turns the pose by the gyro rate w, in degrees per second, then pulls gravity towards what the
// accelerometer shows. The gyro carries quick motion and the accelerometer removes slow drift.
void MotionPose::update(const Vec3& w, const Vec3& a, float g_len, float dt, const MotionTuning& t) {
    float w_len = length(w);
    Vec3 axis = w_len != 0.0f ? w * (1.0f / w_len) : w;
    Quat r = axis_angle_half(axis, w_len * kDegToRad * dt * 0.5f);
    orientation = mul(orientation, r);

    // With no acceleration reading there is nothing to correct against, so gravity is just turned
    // along with the controller.
    if (length_sq(a) <= 0.0f) {
        gravity = rotate_into(r, gravity);
        linear_accel = gravity;
        normalize(orientation);
        return;
    }

    // The old average is first turned into the new frame, so that rotating the controller is not
    // taken for shaking. Shakiness rises at once and fades with the half time.
    Vec3 s = rotate_into(r, smoothed_accel);
    float k = smoothing_half_time > 0.0f ? std::exp2(-dt / smoothing_half_time) : 0.0f;
    shakiness = std::max(length(a - s), shakiness * k);
    smoothed_accel = a + (s - a) * k;

    Vec3 g = rotate_into(r, gravity);
    // A resting accelerometer reads opposite to gravity, hence the minus sign.
    Vec3 target = -(a * (1.0f / length(a))) * g_len;
    Vec3 e = target - g;
    float err = length(e);
    if (err != 0.0f) e = e * (1.0f / err);

    float rate;
    // Blends the rate by shakiness. The other branch serves limits that are equal or reversed,
    // where the division would fail, and switches at the upper limit.
    if (t.gravity_shaky_high > t.gravity_shaky_low) {
        float u =
            std::clamp((shakiness - t.gravity_shaky_low) / (t.gravity_shaky_high - t.gravity_shaky_low), 0.0f, 1.0f);
        rate = t.gravity_rate_still + u * (t.gravity_rate_shaky - t.gravity_rate_still);
    } else {
        rate = shakiness < t.gravity_shaky_high ? t.gravity_rate_still : t.gravity_rate_shaky;
    }

    // While turning, the correction may follow at least as fast as the rotation's share.
    float floor = std::max(t.gravity_rate_floor, w_len * kDegToRad * t.gravity_gyro_factor);
    if (rate > floor) {
        float u;
        if (t.gravity_gyro_high > t.gravity_gyro_low) {
            u = std::clamp((err - t.gravity_gyro_low) / (t.gravity_gyro_high - t.gravity_gyro_low), 0.0f, 1.0f);
        } else {
            u = err < t.gravity_gyro_high ? 0.0f : 1.0f;
        }
        // A small error slows the correction to the floor and a large one keeps the full rate:
        // with floor 0.1, rate 1 and u 0.5 it is 0.55.
        rate = floor + (rate - floor) * u;
    }

    Vec3 step = e * (rate * dt);
    // A step that would reach or pass the target lands on it, so gravity does not overshoot when
    // rate * dt is large.
    gravity = length_sq(step) < err * err ? g + step : target;

    Vec3 n = normalized_or_self(gravity);
    Vec3 v = rotate_into(orientation, n);
    // -v[1] is the dot product of v with (0, -1, 0), so theta is the angle to the negative y axis,
    // and the axis below is the cross product of the two.
    float theta = std::acos(std::clamp(-v[1], -1.0f, 1.0f));
    Vec3 align_axis = normalized_or_self(Vec3{-v[2], 0.0f, v[0]});
    orientation = mul(orientation, axis_angle_half(align_axis, theta * 0.5f));
    // At rest the two cancel: (0, 1, 0) plus gravity (0, -1, 0) is zero.
    linear_accel = a + gravity;

    // Repeated products drift away from unit length through rounding.
    normalize(orientation);
}

// Takes degrees per second, acceleration in units of gravity and dt in seconds. The calibrator
// runs first so the pose uses a bias that already includes this sample. An all-zero sample is
// dropped and the last results stay.
void MotionSensor::update(float gx, float gy, float gz, float ax, float ay, float az, float dt) {
    Vec3 gyro{gx, gy, gz};
    Vec3 a{ax, ay, az};
    if (all_zero(gyro) && all_zero(a)) return;
    calibrator.update_stillness(gyro, a, dt, true, tuning, bias);
    Vec3 calibrated = gyro - bias.bias();
    pose.update(calibrated, a, bias.gravity_length(), dt, tuning);
    calibrated_gyro = calibrated;
    accel = a;
}

} // namespace zarninput
