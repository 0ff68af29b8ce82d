// Message queues in RDRAM, the external message queue through which host threads reach the
// game, the event table of osSetEventMesg and the delivery statistics.
#pragma once

#include <cstdint>
#include <mutex>

namespace n64os {

// os_mesg_queue (24 bytes): game offsets.
namespace os_mesg_queue {
constexpr uint32_t receivers = 0x00;   // thread queue of blocked receivers
constexpr uint32_t senders = 0x04;     // thread queue of blocked senders
constexpr uint32_t valid_count = 0x08; // s32
constexpr uint32_t first = 0x0C;       // s32
constexpr uint32_t capacity = 0x10;    // s32
constexpr uint32_t buffer = 0x14;      // u32: game address of capacity words
} // namespace os_mesg_queue

constexpr int32_t OS_MESG_NOBLOCK = 0;
constexpr int32_t OS_MESG_BLOCK = 1;

void osCreateMesgQueue(uint8_t* rdram, uint32_t queue, uint32_t buffer, int32_t capacity);
// 0 sent, -1 full and not blocking.
int32_t osSendMesg(uint8_t* rdram, uint32_t queue, uint32_t message, int32_t flags);
// 0 received, -1 empty and not blocking; message_address 0 discards the message.
int32_t osRecvMesg(uint8_t* rdram, uint32_t queue, uint32_t message_address, int32_t flags);
void osSetEventMesg(uint8_t* rdram, uint32_t event, uint32_t queue, uint32_t message);

bool mesg_queue_insert(uint8_t* rdram, uint32_t queue, uint32_t message, bool jam, bool block);
bool mesg_queue_remove(uint8_t* rdram, uint32_t queue, uint32_t message_address, bool block);

// One message from a host thread to a game queue, on its way through the external queue.
struct QueuedMessage {
    uint32_t mq = 0;
    uint32_t msg = 0;
    bool jam = false;
    bool requeue = false; // keep it and retry while the queue is full (up to about a second)
    int64_t time = 0;     // steady-clock milliseconds when it was posted
};

// Any thread, never blocks.
void enqueue_external_message(uint32_t queue, uint32_t message, bool jam, bool requeue);
// Game threads only.
void dequeue_external_messages(uint8_t* rdram);
void wait_for_external_message(uint8_t* rdram);

// Events of osSetEventMesg.
constexpr uint32_t OS_EVENT_SP = 4;
constexpr uint32_t OS_EVENT_SI = 5;
constexpr uint32_t OS_EVENT_AI = 6;
constexpr uint32_t OS_EVENT_DP = 9;

struct EventMesg {
    uint32_t queue = 0; // 0 = no queue
    uint32_t message = 0;
};
// Guards the event table and both VI states.
std::mutex& events_mutex();
// The pair of event 4, 5, 6 or 9 (zeros for any other); the runtime's threads read it under
// events_mutex, the SI post on a game thread without it.
EventMesg event_mesg(uint32_t event);
// Posts the event's message when it has a queue; the caller holds events_mutex where it must.
void post_event(uint32_t event, bool requeue);

// Delivery statistics of the watched VI and AI queues (VI thread).
void note_vi_send(uint32_t queue, int64_t time_ms);
void note_ai_send(uint32_t queue, int64_t time_ms);
struct DeliveryStats {
    int32_t vi_delivered = 0, vi_dropped = 0;
    int64_t vi_max_latency_ms = 0;
    int32_t ai_delivered = 0, ai_dropped = 0;
    int64_t ai_max_latency_ms = 0;
};
// Takes the counts and resets them.
DeliveryStats take_delivery_stats();
void count_vi_swap();
// The health log line (HSK_HEALTH_LOG); once per VI tick.
void report_health();

} // namespace n64os
