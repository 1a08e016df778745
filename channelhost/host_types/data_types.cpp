/*
 * Makes a data channel from the fields of its graph entry. A bad field is added to the problem
 * list and the channel is returned all the same, so one pass over the graph can report many
 * problems. MakeValue and MakeTexture also leave entries in the graph, for stepping and for
 * picture files, that hold bare pointers to the channels returned.
 */
#include "channelhost/host_types/data_types.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "channelhost/problems.h"
#include "host/data_channels.h"
#include "host/texture.h"

namespace channelhost {

namespace {
// Every pixel set to the colour `rgba` (each 0 to 1, as 255 times it cut to a byte, the way a
// Dotdabber writes one), in the texture's byte order: blue, green, red, alpha.
void FillTexture(host::Texture& texture, const float (&rgba)[4]) {
    // The cast drops the fraction: 0.5 gives 127.5 and is stored as 127. Each component must
    // already be from 0 to 1, because converting a float that does not fit a byte is undefined;
    // MakeTexture checks this first.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(255.0f * rgba[2]), static_cast<std::uint8_t>(255.0f * rgba[1]),
                                   static_cast<std::uint8_t>(255.0f * rgba[0]), static_cast<std::uint8_t>(255.0f * rgba[3])};
    for (std::int32_t y = 0; y < texture.Height(); ++y)
        for (std::int32_t x = 0; x < texture.Width(); ++x)
            if (std::uint8_t* pixel = texture.PixelAt(x, y)) std::memcpy(pixel, bytes, sizeof bytes);
}
}  // namespace

A3d_Channel* MakeValue(HostTypeInput& input) {
    FieldReader& fields = input.fields;
    float value = 0.0f;
    Graph::Stepper stepper{nullptr, 0.0f, 0.0f, std::nullopt};
    fields.Float("value", value);
    // One of the three fields is enough to register a stepper, even if its step stays 0.
    bool stepping = fields.Has("step") || fields.Has("wrap") || fields.Has("until");
    fields.Float("step", stepper.step);
    if (fields.Float("wrap", stepper.wrap) && stepper.wrap < 0.0f) {
        fields.Problems().Add(fields.Where("wrap"), "must not be negative");
        // Zero replaces the refused wrap, so no negative one gets into the stepper.
        stepper.wrap = 0.0f;
    }
    // When both fields are present `until` is not read and the stepper keeps its empty one.
    if (fields.Has("until")) {
        float until = 0.0f;
        if (fields.Has("wrap"))
            fields.Problems().Add(fields.Where("until"), "a stepping Value either wraps or stops, it cannot do both");
        else if (fields.Float("until", until))
            stepper.until = until;
    }
    auto* c = new host::ValueChannel(value);
    // The stepper and the caller share this one channel, so it must live as long as the graph's
    // steppers are used.
    stepper.channel = c;
    if (stepping) input.graph.steppers.push_back(stepper);
    return c;
}

A3d_Channel* MakeText(HostTypeInput& input) {
    FieldReader& fields = input.fields;
    auto* c = new host::TextChannel();
    const Json* text = fields.Find("text");
    if (!text || text->is_null()) return c;
    if (!text->is_string()) {
        fields.Problems().Add(fields.Where("text"), "must be a text or null, not " + Describe(*text));
        return c;
    }
    const std::string& value = text->get_ref<const std::string&>();
    if (value.find('\0') != std::string::npos) {
        fields.Problems().Add(fields.Where("text"), "must not hold a zero character");
        return c;
    }
    c->SetText(value.c_str());
    return c;
}

A3d_Channel* MakeBuffer(HostTypeInput& input) {
    FieldReader& fields = input.fields;
    std::vector<std::uint8_t> bytes;
    // Without "hex" the vector stays empty, and SetData gets size 0 with a pointer that may be
    // null.
    if (const Json* hex = fields.Find("hex")) ReadHex(*hex, fields.Where("hex"), fields.Problems(), bytes);
    auto* c = new host::BufferChannel();
    c->SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return c;
}

A3d_Channel* MakeVector(HostTypeInput& input) {
    float v[3] = {0, 0, 0};
    input.fields.Floats("vector", v, 3);
    auto* c = new host::VectorChannel();
    c->SetVector({v[0], v[1], v[2]});
    return c;
}

A3d_Channel* MakeMatrix(HostTypeInput& input) {
    // Without the field the matrix is all zeros, not the identity.
    A3d_Matrix m{};
    input.fields.Floats("matrix", m.m, 16);
    auto* c = new host::MatrixChannel();
    c->SetMatrix(m);
    return c;
}

A3d_Channel* MakeTexture(HostTypeInput& input) {
    FieldReader& fields = input.fields;
    ProblemList& problems = fields.Problems();
    auto* c = new host::TextureChannel();
    std::int64_t size[2] = {0, 0};
    const char* sides[2] = {"width", "height"};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        if (const Json* side = fields.Find(sides[i])) {
            // ReadInteger stands before "&& ok" so that a bad width does not keep the height from
            // being checked and reported too.
            ok = ReadInteger(*side, fields.Where(sides[i]), 1, maxTextureSide, problems, size[i]) && ok;
        } else {
            problems.Add(fields.Where(sides[i]), "missing; a Texture needs its width and height in pixels");
            ok = false;
        }
    }
    // The sum is made in 64 bits and only from sides that passed their check. One texture of 4096
    // by 4096 uses up the whole 16777216 pixels, so even 1 by 1 beside it is refused.
    if (ok && input.texturePixels + size[0] * size[1] > maxTexturePixels) {
        problems.Add("channel " + Quoted(input.name),
                     "the graph's Textures would hold more than " + std::to_string(maxTexturePixels) + " pixels together");
        ok = false;
    }
    // Red, green, blue and alpha, each from 0 to 1; a new texture is otherwise all zero: black
    // and wholly transparent, which a viewer shows as nothing at all.
    float fill[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool filled = fields.Has("fill") && fields.Floats("fill", fill, 4);
    // Clearing `filled` also ends the loop, so only the first component out of range is reported.
    for (int i = 0; filled && i < 4; ++i) {
        if (fill[i] < 0.0f || fill[i] > 1.0f) {
            problems.Add(fields.Where("fill") + " [" + std::to_string(i) + "]",
                         "must be from 0 to 1 (red, green, blue, alpha)");
            filled = false;
        }
    }
    if (ok) {
        // The total is carried in `input` from one Texture to the next; refused ones add nothing
        // to it.
        input.texturePixels += size[0] * size[1];
        host::Texture* texture = c->CreateTexture(static_cast<std::int32_t>(size[0]), static_cast<std::int32_t>(size[1]));
        if (filled && texture) FillTexture(*texture, fill);
    }
    // Checked even when the size was refused, so that a bad path is reported in the same pass.
    if (const Json* png = fields.Find("png")) {
        if (!png->is_string() || png->get_ref<const std::string&>().empty())
            problems.Add(fields.Where("png"), "must be the path of the PNG file to write, not " + Describe(*png));
        else if (HasControlCharacters(png->get_ref<const std::string&>()))
            problems.Add(fields.Where("png"), "must not hold control characters");
        else
            input.graph.pictures.push_back({input.name, c, png->get<std::string>()});
    }
    return c;
}

}  // namespace channelhost
