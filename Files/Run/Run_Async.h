// Asynchronous requests: the request records on one process-wide list, posted events and
// the per-frame delivery that runs the asynchronous events with async_load.
#ifndef RUNNER_RUN_RUN_ASYNC_H
#define RUNNER_RUN_RUN_ASYNC_H

#include <cstdint>

class HTTP_REQ_CONTEXT;
class Mutex;

// Builds the event's ds map, stores its index through asyncLoad and answers the event number.
using AsyncProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
using AsyncRecordCallback = void (*)(HTTP_REQ_CONTEXT* record);

// Record states.
constexpr int32_t ASYNC_STATE_RUNNING = 1;
constexpr int32_t ASYNC_STATE_FINISHED = 7;
constexpr int32_t ASYNC_STATE_QUEUED_POST = 8;
constexpr int32_t ASYNC_STATE_QUEUED_REQUEST = 9;

// Asynchronous event numbers (other-event subtypes).
constexpr int32_t ASYNC_EVENT_IMAGE_LOAD = 60;
constexpr int32_t ASYNC_EVENT_SOUND_LOAD = 61;
constexpr int32_t ASYNC_EVENT_HTTP = 62;
constexpr int32_t ASYNC_EVENT_DIALOG = 63;
constexpr int32_t ASYNC_EVENT_CLOUD = 67;
constexpr int32_t ASYNC_EVENT_NETWORKING = 68;
constexpr int32_t ASYNC_EVENT_STEAM = 69;
constexpr int32_t ASYNC_EVENT_SOCIAL = 70;
constexpr int32_t ASYNC_EVENT_PUSH_NOTIFICATION = 71;
constexpr int32_t ASYNC_EVENT_SAVE_LOAD = 72;
constexpr int32_t ASYNC_EVENT_AUDIO_RECORDING = 73;
constexpr int32_t ASYNC_EVENT_AUDIO_PLAYBACK = 74;
constexpr int32_t ASYNC_EVENT_SYSTEM = 75;

// One asynchronous request. Construction links it on the request list; only the delivery
// pass unlinks and deletes records.
class HTTP_REQ_CONTEXT {
public:
    // Under "HttpMutex" and then "DsMutex": a data block of dataCapacity bytes of 0xFF (none
    // for 0), linked at the head, or at the tail with appendAtTail, with the next id and an
    // empty response-header map.
    HTTP_REQ_CONTEXT(const char* url, int32_t dataCapacity, AsyncProcessCallback process, AsyncRecordCallback complete,
                     void* userData, bool appendAtTail);
    // Frees data, url and the header map. Does not unlink.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Splits the text in place at CR and LF; every line with ": " adds key and value to the
    // header map (the first of equal keys wins); other lines are ignored. Null does nothing.
    void ParseResponseHeaders(char* text);

    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t* data = nullptr;
    void* userData = nullptr;
    char* url = nullptr;
    AsyncProcessCallback process = nullptr;
    AsyncRecordCallback complete = nullptr;
    AsyncRecordCallback tick = nullptr;
    bool active = true;
    int32_t state = ASYNC_STATE_RUNNING;
    int32_t id = 0;
    int32_t status = 200;
    int32_t headerMap = -1;
    int32_t dataCapacity = 0;
    int32_t dataUsed = 0;
    int32_t contentLength = -1;
};

// The user data of a posted event.
struct PostedEventData {
    int32_t mapIndex;
    int32_t eventNumber;
    int32_t bufferIndex;   // -1 for none
};

// The request list's head and the id counter shared by records of every kind.
extern HTTP_REQ_CONTEXT* g_AsyncRequestHead;
extern int32_t g_AsyncRequestCounter;

// "HttpMutex": recursive, made on first use; always taken before "DsMutex".
Mutex& GetHttpMutex();

// What delivery asks of other subsystems; each installs its entry when it starts. Null
// entries do nothing.
struct AsyncHooks {
    void (*runQueuedScriptCallbacks)();
    void (*pollHttpRequests)();
    // The room's sequences answer the asynchronous system event.
    void (*broadcastSequenceEvent)(int32_t type, int32_t subtype);
    void (*freeBuffer)(int32_t index);
};
extern AsyncHooks g_AsyncHooks;

// Queues a finished record carrying the map and event number, delivered in posting order.
void PostAsyncEvent(int32_t mapIndex, int32_t eventNumber);
// The same with a buffer that is freed after the event.
void PostAsyncEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber);
int32_t PostedEventProcess(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
void PostedEventComplete(HTTP_REQ_CONTEXT* record);

// The delivery pass, once per frame while no room change is pending.
void ProcessAsyncRequests();
// Runs other-event n (60..75 except 65) on the room's sequences and every live instance
// whose object has it, except instances made during the dispatch.
void DispatchAsyncEvent(int32_t eventNumber);
// Forgets every record without delivering or freeing it (game end's close-all step).
void ResetAsyncRequestList();

#endif
