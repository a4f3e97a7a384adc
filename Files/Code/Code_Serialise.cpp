// The value record of the game save: an s32 kind word, then a body that depends on the kind.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/RValue.h"

#include <algorithm>
#include <vector>

namespace {

// Writes one number through the buffer's scratch value.
void WriteThroughScratch(IBuffer* buffer, int32_t dataType, const RValue& number)
{
    FreeAndUndefine(&buffer->m_scratch);
    buffer->m_scratch = number;
    buffer->Write(dataType, &buffer->m_scratch);
    SetUndefinedRaw(&buffer->m_scratch);
}

// Reads an s32 through the scratch value, converted as an int32 argument.
int32_t ReadInt32ThroughScratch(IBuffer* buffer)
{
    buffer->Read(buffer_s32, &buffer->m_scratch);
    return GetArgInt32(&buffer->m_scratch, 0);
}

// Appends the record of one value. path holds the arrays being written around it: an array
// that contains itself is written the second time as an empty array instead of without end.
void SerialiseRecord(const RValue* value, IBuffer* buffer, std::vector<const RefDynamicArrayOfRValue*>& path)
{
    WriteThroughScratch(buffer, buffer_s32, MakeReal(static_cast<int32_t>(value->kind)));
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        WriteThroughScratch(buffer, buffer_f64, MakeReal(value->real));
        break;
    case VALUE_STRING:
        // A null record or null text goes out as the byte 0x04.
        buffer->WriteString(value->str ? value->str->text : nullptr);
        break;
    case VALUE_ARRAY: {
        const RefDynamicArrayOfRValue* array = value->arr;
        bool repeated = array && std::find(path.begin(), path.end(), array) != path.end();
        int32_t count = array && !repeated ? array->m_length : 0;
        WriteThroughScratch(buffer, buffer_s32, MakeReal(count));
        if (count > 0) {
            path.push_back(array);
            for (int32_t i = 0; i < count; ++i) SerialiseRecord(&array->m_elements[i], buffer, path);
            path.pop_back();
        }
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
        WriteThroughScratch(buffer, buffer_u64, MakeInt64(value->v64));
        break;
    case VALUE_INT32:
        WriteThroughScratch(buffer, buffer_s32, MakeInt32(value->v32));
        break;
    default:
        // Undefined, structs, methods, accessors, null and the rest: the kind alone.
        break;
    }
}

} // namespace

void RValue::Serialise(const RValue* value, IBuffer* buffer)
{
    std::vector<const RefDynamicArrayOfRValue*> path;
    SerialiseRecord(value, buffer, path);
}

// Trusts the stream: an unknown kind comes back as that kind with payload 0, and reads past the
// end leave what the buffer's reads leave in the scratch value.
void RValue::Deserialise(RValue* value, IBuffer* buffer)
{
    RValue* scratch = &buffer->m_scratch;
    value->v64 = 0;
    value->kind = static_cast<uint32_t>(ReadInt32ThroughScratch(buffer));
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        buffer->Read(buffer_f64, scratch);
        value->v64 = scratch->v64;
        break;
    case VALUE_STRING: {
        buffer->Read(buffer_string, scratch);
        const char* text = scratch->Kind() == VALUE_STRING && scratch->str ? scratch->str->text : nullptr;
        value->str = RefString::Make(text);
        break;
    }
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = CreateArray();
        value->arr = array;
        int32_t count = std::max(ReadInt32ThroughScratch(buffer), 0);
        // Every record takes at least four bytes, so a count the rest of a non-wrapping
        // stream cannot hold comes from a damaged stream; it is not allowed to claim memory.
        if (buffer->m_type != buffer_wrap)
            count = std::min(count, std::max(buffer->m_size - buffer->m_position, 0) / 4);
        if (count > 0) array->Resize(count);
        for (int32_t i = 0; i < count; ++i) {
            RValue* element = array->GetElement(i);
            Deserialise(element, buffer);
            if (element->Kind() == VALUE_ARRAY && element->arr) GC_WriteBarrier(array, element->arr);
        }
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
        buffer->Read(buffer_u64, scratch);
        value->v64 = scratch->v64;
        break;
    case VALUE_INT32:
        value->v32 = ReadInt32ThroughScratch(buffer);
        break;
    default:
        break;
    }
    FreeAndUndefine(scratch);
}
