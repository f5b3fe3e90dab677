// The one USB-serial adapter of the process: finding and opening it (with the
// user's Retry/Cancel), the line settings, the never-blocking byte reader
// behind a 260-byte chunk, draining stale input, writing frames, and the wait
// for received bytes that the reply wait and the real-time loop sleep on.
// Only the worker thread of the running job touches it.
#pragma once
#include "platform/serial.h"

#include <cstdint>
#include <memory>
#include <string>

constexpr uint32_t RX_CHUNK_SIZE = 260;
constexpr const char* ADAPTER_DESCRIPTION = "FT232R USB UART";
constexpr uint32_t LINK_BAUD = 250000;
constexpr uint32_t LINK_OPEN_BAUD = 38400;
constexpr uint8_t LINK_LATENCY_MS = 5;
// The udev rule installed with the program that lets the user at the desk
// open the adapter (named by the help when the port is refused).
constexpr const char* ADAPTER_UDEV_RULE = "/usr/lib/udev/rules.d/70-zor-read.rules";

// openAdapter's results besides 0.
constexpr int32_t ADAPTER_LIST_FAILED = 101;
constexpr int32_t ADAPTER_NOT_OPENED = 102;

struct sAdapter {
    std::unique_ptr<platform::SerialPort> hAdapter;  // none when closed
    uint8_t rxChunk[RX_CHUNK_SIZE] = {};
    uint32_t rxChunkLeft = 0;
    uint32_t rxChunkPos = 0;
    // The unit has answered a sector read naming the first sector and count
    // asked (reply bytes 2 to 7); learned anew each time the adapter opens.
    bool unitEchoesSectors = false;
    ~sAdapter();
};

extern sAdapter adapter;

// 0 when the adapter is open and set to 250000 baud, 1 when the user gave up.
int32_t openLink();
// 0 open, 101 the device list failed, 102 no adapter was opened.
int32_t openAdapter();
// The next received byte (0..255), or -1 when none waits or no adapter is open.
int readLinkByte();
// rxChunkLeft when not 0, else the driver's receive-queue count; 0 when closed.
uint32_t linkInputCount();
// Takes up to 260 waiting bytes into rxChunk: the count read, 0 when none
// waited or the read failed, -1 when no adapter is open.
int32_t fillRxChunk();
// Discards every byte received so far.
void drainInput();
// Hands a frame to the adapter when one is open.
void writeLink(const uint8_t* bytes, uint32_t count);
// Waits until a received byte can be read, at most limitMs. True when one can.
// With no adapter open it simply lets the time pass.
bool waitLinkInput(uint32_t limitMs);
// The next received byte (0..255), waiting for one at most limitMs; -1 when
// none came. When the driver reports bytes that its read does not give (a
// failing adapter), the call takes the whole limit, so a caller that asks
// again at once does not spin.
int nextLinkByte(uint32_t limitMs);
// Closes the adapter if open (program exit).
void closeAdapter();

// The port to open: the override (zor-read-cli --port) if set, else the
// [Adapter] Port setting; "" means "find the adapter by its USB description".
void setAdapterPortOverride(const std::string& path);
std::string adapterPortChoice();
// One line for the user after the adapter error box: which device was tried
// (or that none was found) and what usually helps.
std::string adapterOpenHelp();

// Closes the adapter and clears the object, the override and the last
// problem (tests).
void resetAdapter();
