// The child list against a model of it, through a long run of mixed changes: slots defined in
// any order and redefined as the other kind, children linked and cleared, children destroyed
// while linked (and new ones made, often at the same address), copies made. After every change
// the look-ups must show exactly the model's list, and the first look-up, which lays the list
// out, must allocate nothing: the change made room for it.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "host/data_channels.h"
#if defined(TOOLKIT_COUNT_ALLOCATIONS)
#  include "tests/support/allocation_counter.h"
#endif

namespace {

class Parent : public Aco_FloatChannel {
public:
    void Define(int slot, bool repeating) {
        ChildCreation record;
        record.childType.typeGuid = anyTypeGuid;
        record.childIndex = repeating ? -1 : slot;
        SetChildCreateType(record, slot);
    }
};

struct ModelSlot {
    bool defined = false;
    bool repeating = false;
    std::vector<A3d_Channel*> links;
};

// What GetChild shows: every defined slot in slot order, an ordinary one as one position (its
// first link or null), a repeating one as its links.
std::vector<A3d_Channel*> Flatten(const std::vector<ModelSlot>& slots) {
    std::vector<A3d_Channel*> out;
    for (const ModelSlot& s : slots) {
        if (!s.defined) continue;
        if (s.repeating)
            out.insert(out.end(), s.links.begin(), s.links.end());
        else
            out.push_back(s.links.empty() ? nullptr : s.links.front());
    }
    return out;
}

// Whether the channel's look-ups show the model, the first of them counted.
void ExpectShows(const A3d_Channel& channel, const std::vector<ModelSlot>& model, const std::string& step) {
#if defined(TOOLKIT_COUNT_ALLOCATIONS)
    allocation_counter::Start();
    const int count = channel.GetChildCount();
    EXPECT_EQ(allocation_counter::Stop(), 0) << step << ": the look-up after a change allocated";
#else
    const int count = channel.GetChildCount();
#endif
    const std::vector<A3d_Channel*> list = Flatten(model);
    ASSERT_EQ(static_cast<std::size_t>(count), list.size()) << step;
    for (int i = 0; i < count; ++i) ASSERT_EQ(channel.GetChild(i), list[static_cast<std::size_t>(i)]) << step << ", index " << i;
    for (std::size_t slot = 0; slot < model.size() + 1; ++slot) {
        const int s = static_cast<int>(slot);
        const std::vector<A3d_Channel*> none;
        const std::vector<A3d_Channel*>& links = slot < model.size() && model[slot].defined ? model[slot].links : none;
        const std::size_t shown = slot < model.size() && model[slot].defined && !model[slot].repeating
                                      ? std::min<std::size_t>(links.size(), 1)
                                      : links.size();
        for (std::size_t n = 0; n < shown; ++n)
            ASSERT_EQ(channel.GetChildFromLinkPosition(s, static_cast<int>(n)), links[n]) << step << ", slot " << slot;
        ASSERT_EQ(channel.GetChildFromLinkPosition(s, static_cast<int>(shown)), nullptr) << step << ", slot " << slot;
        ASSERT_EQ(host::GetLinkCount(channel, s), static_cast<std::int32_t>(links.size())) << step << ", slot " << slot;
    }
}

TEST(ChildListModel, LookUpsShowEveryChangeAndAllocateNothing) {
    constexpr int slotCount = 12;
    constexpr std::size_t poolSize = 24;
    std::mt19937 random(20270103);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    auto parent = std::make_unique<Parent>();
    std::vector<ModelSlot> model;
    std::vector<std::unique_ptr<host::TextChannel>> pool;
    for (std::size_t i = 0; i < poolSize; ++i) pool.push_back(std::make_unique<host::TextChannel>());

    for (int step = 0; step < 4000; ++step) {
        const int slot = pick(slotCount);
        const std::size_t index = static_cast<std::size_t>(slot);
        std::string what;
        switch (pick(10)) {
            case 0: {  // define or redefine, in any order
                const bool repeating = pick(2) == 1;
                parent->Define(slot, repeating);
                if (model.size() <= index) model.resize(index + 1);
                model[index].defined = true;
                model[index].repeating = repeating;
                what = "define " + std::to_string(slot);
                break;
            }
            case 1:  // clear a slot
                host::ClearSlot(*parent, slot);
                if (index < model.size()) model[index].links.clear();
                what = "clear " + std::to_string(slot);
                break;
            case 2: {  // a child goes while linked; a new one takes its place in the pool
                const std::size_t child = static_cast<std::size_t>(pick(static_cast<int>(poolSize)));
                A3d_Channel* gone = pool[child].get();
                pool[child].reset();
                for (ModelSlot& s : model) s.links.erase(std::remove(s.links.begin(), s.links.end(), gone), s.links.end());
                pool[child] = std::make_unique<host::TextChannel>();
                what = "destroy child " + std::to_string(child);
                break;
            }
            case 3: {  // a copy shows the same list; then either the copy or the original stays
                auto copy = std::make_unique<Parent>(*parent);
                ExpectShows(*copy, model, "copy at step " + std::to_string(step));
                if (pick(2) == 1) parent = std::move(copy);
                what = "copy";
                break;
            }
            default: {  // link, as often as everything else together
                A3d_Channel* child = pool[static_cast<std::size_t>(pick(static_cast<int>(poolSize)))].get();
                const host::LinkResult result = host::LinkChild(*parent, slot, child);
                host::LinkResult expected = host::LinkResult::Linked;
                if (index >= model.size() || !model[index].defined)
                    expected = host::LinkResult::NoSuchSlot;
                else if (!model[index].repeating && !model[index].links.empty())
                    expected = host::LinkResult::SlotOccupied;
                ASSERT_EQ(result, expected) << "step " << step;
                if (result == host::LinkResult::Linked) model[index].links.push_back(child);
                what = "link " + std::to_string(slot);
                break;
            }
        }
        ExpectShows(*parent, model, "step " + std::to_string(step) + " (" + what + ")");
        if (HasFatalFailure()) return;
    }
    // Children that go after their parent leave nothing behind, and the other way round.
    parent.reset();
    pool.clear();
}

// Many children of one parent go first, then the parent is used again: the links that went are
// gone, the rest keep their order, and a child made afterwards links as a new one.
TEST(ChildListModel, ChildrenThatGoFirstAreTakenOutAtTheParentsNextUse) {
    Parent parent;
    parent.Define(0, true);
    parent.Define(1, false);
    std::vector<std::unique_ptr<host::ValueChannel>> children;
    for (int i = 0; i < 1000; ++i) {
        children.push_back(std::make_unique<host::ValueChannel>());
        ASSERT_EQ(host::LinkChild(parent, 0, children.back().get()), host::LinkResult::Linked);
    }
    ASSERT_EQ(host::LinkChild(parent, 1, children[7].get()), host::LinkResult::Linked);
    for (std::size_t i = 0; i < children.size(); i += 2) children[i].reset();
    EXPECT_EQ(parent.GetChildCount(), 501);
    EXPECT_EQ(parent.GetChildFromLinkPosition(0, 0), children[1].get());
    EXPECT_EQ(parent.GetChildFromLinkPosition(0, 499), children[999].get());
    EXPECT_EQ(parent.GetChild(500), children[7].get());
    children[7].reset();
    auto late = std::make_unique<host::ValueChannel>();
    EXPECT_EQ(host::LinkChild(parent, 1, late.get()), host::LinkResult::Linked) << "slot 1 is free again";
    EXPECT_EQ(parent.GetChild(499), late.get());
    EXPECT_EQ(host::GetLinkCount(parent, 0), 499);
}

}  // namespace
