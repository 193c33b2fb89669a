#pragma once
// Seven texts that describe the machine, sent by the online lobby with its
// reports: processor, processor speed, operating system, languages,
// graphics card, display mode and memory. Filled at the end of each device
// start-up; empty before. The processor speed is measured once per process
// (it takes 20 ms, and the processor does not change between device
// cycles) and reused by later fills.
//
// One process-wide record, made on first use. Main thread only.
#include <cstdint>
#include <string>

class SystemReport {
public:
    enum Field : int32_t {
        Field_Processor,
        Field_ProcessorSpeed,
        Field_OperatingSystem,
        Field_Languages,
        Field_GraphicsCard,
        Field_DisplayMode,
        Field_Memory,
        Field_Count
    };

    static SystemReport& Instance();

    // Fills the seven texts from the machine and the active render device.
    void Fill();
    const std::string& Get(Field field) const { return m_texts[field]; }

    // "%dMb phys. memory": any part of a megabyte counts as a whole one.
    static std::string FormatMemory(uint64_t bytes);

private:
    std::string m_texts[Field_Count];
    double m_cpuSpeed = -1.0; // megahertz; negative until measured
};

// Processor speed in megahertz: the time-stamp counter's advance over 20 ms
// of the performance counter; 0 when a counter cannot be read.
double MeasureCpuSpeed();
