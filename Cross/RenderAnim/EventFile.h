#pragma once
// Event files: the animation events of an EVCT folder, stored alone as
// "<name>.events" under "art/events/" and embedded as they are in blueprint
// files.
//
// Layout (chunks of the file library, Engine/File/Chunky.h; integers
// little-endian; a string is the adapter's u32 byte count then its bytes):
//
//   FOLD "EVCT" version 1, name ""          the event list
//     DATA "EVNT" version 3, name = event    one per event, in list order
//       i32     parameter count
//       count x { string name, string value }   in the event's sorted order;
//                                               value "" for no value
//
// Readers take the EVNT chunks in file order and skip any other chunk in
// the folder. Names and values are read into 260-character buffers: at most
// 259 characters each, and the writers cut longer texts to that, so a file
// reads back as it was written. A parameter count that the rest of the
// chunk cannot hold (eight bytes a pair at the least) is refused before
// anything is allocated. Broken data throws Chunky::Exception or
// ByteStream::Exception out of the chunk-level readers; LoadEventFile
// catches them.
//
// Event names: an EVNT chunk's name is the event's name unchanged when it
// holds none of '\\', '/', ':' and '.'; otherwise it is normalised by
// EventFileName (lower case, under "art/events/").
//
// Main thread only (the readers register events in the warehouse).
#include <cstddef>
#include <memory>

class ByteStreamProxy;
class Chunky;
class EventList;
namespace ra {
class EventData;
}

// Buffer size of event and event-file names, terminator included.
constexpr size_t kEventNameSize = 260;

// The normal form of an event or event-file name into `output`
// (kEventNameSize characters, always terminated; longer names are cut):
// the part after the last ':', without one leading '/' or '\\', '\\' made
// '/', cut at the last '.', lower-cased, and put under "art/events/" when it
// was path-like (had a ':', a leading or inner separator or a '.') and is
// not there yet. An empty or null name gives "".
void EventFileName(char* output, const char* name);

// Opens "<path>.events" (mode 1 reading, 2 writing): an aliased name keeps
// its alias and folder without its extension; any other name is taken
// under "DATA:". False (holder empty) when it does not open.
bool OpenEventFile(const char* name, ByteStreamProxy& holder, int mode);

// One EVNT chunk at the reader's position into a new event; throws on
// broken data. WriteEventData writes one.
std::unique_ptr<ra::EventData> ReadEventData(Chunky& chunky);
void WriteEventData(Chunky& chunky, const ra::EventData& event);

// Clears the list, enters the EVCT folder and appends one warehouse event
// per EVNT chunk (an event whose name the warehouse holds already is taken
// from there). Throws on broken data, leaving the events read so far.
void ReadEventList(Chunky& chunky, EventList& events);
// Nothing for an empty list; else the folder with one chunk per event.
void WriteEventList(Chunky& chunky, const EventList& events);

// Reads the events of the file named `name` into the list. False, after
// the warning "EVENTS -- '<context>': Unable to load event '<name>'!", when
// the file is missing or broken; the list keeps what was read.
bool LoadEventFile(const char* name, const char* context, EventList& events);
// Writes the list to the file of that name, whole or not at all (a failed
// save leaves an existing file as it was). False, after the warning
// "EVENTS -- '<name>': Unable to save!", on failure.
bool SaveEventFile(const char* name, const EventList& events);
