#pragma once
// A match's statistics report: a self-describing set of tables with typed
// fields, and a tree of records whose nesting follows the tables' parents
// and whose values are typed by the field definitions. It travels as two
// binary blocks (little-endian, no alignment):
//
//   definitions  name (string), value (int32),
//                uint16 field count, per field: id (int32), name (string),
//                  type (uint8), table (int32),
//                uint16 table count, per table: id (int32), name (string),
//                  parent (int32, -2 at the top), uint16 field id count,
//                  the field ids (int32 each)
//   records      a record list: uint32 count, then per record: table
//                (int32), uint32 value count, per value: field id (int32)
//                and the value in its type's form, then its children as a
//                record list
//
// Strings are a 32-bit length (at most 65,535) and the bytes. The readers
// take blocks from other machines: they check every count and length
// against the bytes left before allocating, accept only definitions a
// builder could have made (ids in order, parents before children, each
// field in its own table's list) and only records that fit them (a record's
// table under its parent record's table, each value a distinct field of
// that table, typed by its definition), and bound the nesting.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class StatsReport : public NetworkMemoryPool {
public:
    // The parent of a top-level table.
    static constexpr int32_t kTopLevel = -2;
    // The type of a field defined with none (and of a cleared definition).
    static constexpr int32_t kNoType = 6;
    // How deep the records reader follows nested records; the reports the
    // game writes nest two deep.
    static constexpr uint32_t kMaxRecordDepth = 32;

    // Field type tags.
    enum FieldType : int32_t {
        kInt = 0,
        kUnsignedInt = 1,
        kFloat = 2,
        kString = 3,
        kInt64 = 4,
        kUnsignedInt64 = 5,
    };

    struct TableDef {
        int32_t id = -1;
        NarrowString name;
        int32_t parent = -1;
        NetworkArray<uint32_t> fieldIds;
        void Clear();
    };

    struct FieldDef {
        int32_t id = -1;
        int32_t table = -1;
        NarrowString name;
        int32_t type = kNoType;
        void Clear();
    };

    // A typed value; Read and Write carry the value alone (the record
    // writes the field id before it).
    class FieldValue : public NetworkMemoryPool {
    public:
        explicit FieldValue(int32_t field) : fieldId(field) {}
        FieldValue(const FieldValue&) = delete;
        FieldValue& operator=(const FieldValue&) = delete;
        virtual ~FieldValue() = default;
        virtual bool Read(BinaryStream::ReadStream& in) = 0;
        virtual bool Write(BinaryStream::WriteStream& out) const = 0;
        virtual NarrowString ToString() const = 0;

        int32_t fieldId;
    };

    class FieldValueInt;
    class FieldValueUnsignedInt;
    class FieldValueFloat;
    class FieldValueString;
    class FieldValueInt64;
    class FieldValueUnsignedInt64;

    // A new value of the class of type tag `type`, or null for a type
    // outside 0 to 5.
    static FieldValue* CreateValue(int32_t type, int32_t fieldId);

    class Record : public NetworkMemoryPool {
    public:
        Record() = default;
        Record(const Record&) = delete;
        Record& operator=(const Record&) = delete;
        // Deletes the values and the children; null entries are skipped.
        ~Record();

        // Reads this record (its table, values and children) as laid out in
        // the records block, against `report`'s definitions; `length` is the
        // stream's buffer length in bytes, so counts are checked against the
        // bytes left. The record's table must be a child of its parent's
        // table (set `parent` before reading; a record without one must be
        // of a top-level table). `depth` is the nesting level, 0 at the top.
        // Each level that fails logs "StatsReport::Record::Read - corrupt
        // stream"; entries not read stay null.
        bool Read(const StatsReport& report, BinaryStream::ReadStream& in, uint32_t length, uint32_t depth = 0);
        bool Write(BinaryStream::WriteStream& out) const;
        // The value set for `fieldId`, or null.
        const FieldValue* FindValue(int32_t fieldId) const;

        int32_t table = -1;
        Record* parent = nullptr; // not owned
        NetworkArray<FieldValue*> values;
        NetworkArray<Record*> children;
    };

    StatsReport() = default;
    StatsReport(const StatsReport&) = delete;
    StatsReport& operator=(const StatsReport&) = delete;
    ~StatsReport();

    // Back to empty: no name, value 0, no definitions, no records.
    void Clear();

    // The definitions block. The first failure ends it (a name of 65,536
    // bytes or more, a count of 65,536 or more, a type outside 0 to 255);
    // what was written stays.
    bool WriteDefinitions(BinaryStream::WriteStream& out) const;
    // The records block: the top-level records as a record list.
    bool WriteRecords(BinaryStream::WriteStream& out) const;

    // Replace this report's definitions (and name and value) with those of
    // the block; false, and the report cleared, when it does not read.
    bool ReadDefinitions(const char* bytes, uint32_t length);
    // Replace the records with the block's against the definitions held;
    // an empty block reads as no records. False, and the records cleared,
    // when it does not read.
    bool ReadRecords(const char* bytes, uint32_t length);

    NarrowString name;
    int32_t value = 0;
    NetworkArray<FieldDef> fields;
    NetworkArray<TableDef> tables;
    NetworkArray<Record*> records; // owned

private:
    bool ReadDefinitionsFrom(BinaryStream::ReadStream& in);
    bool CheckDefinitions() const;
};

class StatsReport::FieldValueInt final : public StatsReport::FieldValue {
public:
    FieldValueInt(int32_t field, int32_t v = 0) : FieldValue(field), value(v) {}
    bool Read(BinaryStream::ReadStream& in) override { return in.ReadInt32(value); }
    bool Write(BinaryStream::WriteStream& out) const override { return out.WriteInt32(value); }
    NarrowString ToString() const override;
    int32_t value;
};

class StatsReport::FieldValueUnsignedInt final : public StatsReport::FieldValue {
public:
    FieldValueUnsignedInt(int32_t field, uint32_t v = 0) : FieldValue(field), value(v) {}
    bool Read(BinaryStream::ReadStream& in) override { return in.ReadUInt32(value); }
    bool Write(BinaryStream::WriteStream& out) const override { return out.WriteUInt32(value); }
    NarrowString ToString() const override;
    uint32_t value;
};

class StatsReport::FieldValueFloat final : public StatsReport::FieldValue {
public:
    FieldValueFloat(int32_t field, float v = 0) : FieldValue(field), value(v) {}
    bool Read(BinaryStream::ReadStream& in) override { return in.ReadFloat(value); }
    bool Write(BinaryStream::WriteStream& out) const override { return out.WriteFloat(value); }
    // Six significant digits, as a default-formatted stream prints it.
    NarrowString ToString() const override;
    float value;
};

class StatsReport::FieldValueString final : public StatsReport::FieldValue {
public:
    explicit FieldValueString(int32_t field, const char* v = nullptr) : FieldValue(field), value(v) {}
    bool Read(BinaryStream::ReadStream& in) override { return in.ReadString(value); }
    bool Write(BinaryStream::WriteStream& out) const override { return out.WriteString(value); }
    NarrowString ToString() const override { return value; }
    NarrowString value;
};

class StatsReport::FieldValueInt64 final : public StatsReport::FieldValue {
public:
    FieldValueInt64(int32_t field, int64_t v = 0) : FieldValue(field), value(v) {}
    bool Read(BinaryStream::ReadStream& in) override { return in.ReadInt64(value); }
    bool Write(BinaryStream::WriteStream& out) const override { return out.WriteInt64(value); }
    NarrowString ToString() const override;
    int64_t value;
};

class StatsReport::FieldValueUnsignedInt64 final : public StatsReport::FieldValue {
public:
    FieldValueUnsignedInt64(int32_t field, uint64_t v = 0) : FieldValue(field), value(v) {}
    bool Read(BinaryStream::ReadStream& in) override { return in.ReadUInt64(value); }
    bool Write(BinaryStream::WriteStream& out) const override { return out.WriteUInt64(value); }
    NarrowString ToString() const override;
    uint64_t value;
};

// Reads a report from its two blocks (pointer and length each; a null
// pointer goes with length 0) into `report`, replacing what it held. False,
// and `report` cleared, when either block does not read.
bool ReadStatsReport(const char* definitions, uint32_t definitionsLength, const char* records, uint32_t recordsLength,
                     StatsReport& report);

} // namespace Corvex
