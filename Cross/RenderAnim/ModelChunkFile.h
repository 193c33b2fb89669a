#pragma once
// Whole chunked files of the model data (motion lists, action trees,
// blueprint streams): one place that opens the file, builds the adapter
// and the Chunky, and turns every failure into a result with its reason.
//
// Reading: the file opened for reading (FilePath::OpenStream mode 1);
// false with the reason when it does not open or the reader throws any
// std::exception (the file library's Chunky::Exception and
// ByteStream::Exception among them). What the reader did before it threw
// stays done.
//
// Writing: the file is written whole under a temporary name and renamed
// over the target (AtomicWrite), so a failed save leaves an existing file
// as it was; false with the reason when the writer throws or the file
// cannot be made.
#include <functional>
#include <string>

class Chunky;

bool ReadModelChunkFile(const char* path, const std::function<void(Chunky&)>& read, std::string& reason);
bool WriteModelChunkFile(const char* path, const std::function<void(Chunky&)>& write, std::string& reason);
