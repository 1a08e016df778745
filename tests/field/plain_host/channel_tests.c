/* Each plug-in's own job, run in this host with its data channels, over loopback and into the
 * texture: the bytes, values, texts, statuses and lines it gives. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "peer.h"
#include "plain_host_tests.h"
#include "test_host.h"

/* /x with int32 5 and string ab. */
static const uint8_t xMessage[16] = {0x2F, 0x78, 0, 0, 0x2C, 0x69, 0x73, 0, 0, 0, 0, 5, 0x61, 0x62, 0, 0};
/* /pos with floats 1.0, 2.0 and 0.5. */
static const uint8_t posMessage[28] = {0x2F, 0x70, 0x6F, 0x73, 0, 0, 0, 0, 0x2C, 0x66, 0x66, 0x66, 0, 0,
                                       0,    0,    0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x3F, 0, 0, 0};
/* /a with float 1.0. */
static const uint8_t aMessage[12] = {0x2F, 0x61, 0, 0, 0x2C, 0x66, 0, 0, 0x3F, 0x80, 0, 0};

/* A bundle holding only /go. */
static const uint8_t goBundle[28] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                     0,   0,   0,   8,   0x2F, 0x67, 0x6F, 0, 0x2C, 0, 0, 0};

/* Gives back the new size, so calls can be chained with each result as the next offset. The caller
   must provide enough room in out. */
static int32_t Append(uint8_t* out, int32_t size, const void* bytes, int32_t count) {
    memcpy(out + size, bytes, (size_t)count);
    return size + count;
}

/* A bundle of the /x message and `second` (28 bytes), each element after its big-endian size. */
static int32_t MakeBundle(uint8_t* out, const uint8_t* second) {
    /* The OSC bundle header: "#bundle" with its closing zero makes eight bytes, and the eight-byte
       time tag after it has the value 1, which means immediately. */
    static const uint8_t header[16] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    /* The message is 16 bytes long, so its big-endian size fits in the last of the four bytes. */
    static const uint8_t xSize[4] = {0, 0, 0, sizeof xMessage};
    static const uint8_t secondSize[4] = {0, 0, 0, 28};
    int32_t size = Append(out, 0, header, sizeof header);
    size = Append(out, size, xSize, sizeof xSize);
    size = Append(out, size, xMessage, sizeof xMessage);
    size = Append(out, size, secondSize, sizeof secondSize);
    /* The total is 16 + 4 + 16 + 4 + 28 = 68 bytes. The last 28 is fixed, so anything passed as
       second must have exactly that length, as posMessage and goBundle do. */
    return Append(out, size, second, 28);
}

/* Reads the field in place instead of calling an operation, so it shows what the plug-in left
   there without evaluating it again. The channel must really be an Aco_FloatChannel. */
static float StoredValue(A3d_Channel* channel) { return ((Aco_FloatChannel*)channel)->currentValue; }

void PacketsmithBuildsMessagesIntoABuffer(void) {
    A3d_Channel* smith = NewInstance(PACKETSMITH);
    BufferChannel* packet = NewBuffer("packet");
    TextChannel* address = NewText("address", "/x");
    ValueChannel* index = NewValue("index", 5.75f); /* "i...": an int, truncated */
    TextChannel* word = NewText("word", "ab");
    TextChannel* tags = NewText("tags", NULL);
    VectorChannel* position = NewVector("position", 1.0f, 2.0f, 0.5f);
    if (smith) {
        LINK(smith, 0, packet);
        LINK(smith, 1, address);
        LINK(smith, 2, index);
        /* Slot 2 takes several children, and their link order is the argument order: index gives
           the i and word the s of ",is". */
        LINK(smith, 2, word);
        LINK(smith, 3, tags);
        /* The result is the packet size. OSC pads each part to four bytes: "/x" 4, ",is" 4, the
           int 4 and "ab" 4 make 16. */
        CHECK_FLOAT(Evaluate(smith), 16.0f);
        CHECK_BYTES(packet->data, packet->size, xMessage, sizeof xMessage);
        CHECK_TEXT(TextOf(tags), ",is");
        /* The argument child is evaluated once per packet, so a child with side effects does not
           run twice. */
        CHECK_INT(index->evaluations, 1);
        CHECK_FLOAT(StoredValue(smith), 16.0f);

        /* A vector argument: three floats, from the vector read by value. */
        host->Unlink(smith, 2, NULL);
        /* The tags ",fff" checked below also show that the unlinking emptied the slot: an index or
           word left behind would add an i or s. */
        LINK(smith, 2, position);
        SetTextOf(address, "/pos");
        /* Here "/pos" and its closing zero need 8 bytes, ",fff" with its zero another 8, and three
           floats 12, which makes 28. */
        CHECK_FLOAT(Evaluate(smith), 28.0f);
        CHECK_BYTES(packet->data, packet->size, posMessage, sizeof posMessage);
        CHECK_TEXT(TextOf(tags), ",fff");
        /* The vector is fetched once as a whole, not once for each component. */
        CHECK_INT(position->gets, 1);
        /* One write of the buffer for each of the two evaluations, so a reader of the packet never
           sees it built up in steps. */
        CHECK_INT(packet->sets, 2);
        CHECK_INT(CountLinesStartingWith("Pack"), 0);
    }
    /* The instance goes first, while the channels linked to it still exist. */
    EndInstance(smith);
    EndChannel(packet), EndChannel(address), EndChannel(index), EndChannel(word), EndChannel(tags), EndChannel(position);
}

void ArgsifterDecodesAMessageIntoItsChildren(void) {
    A3d_Channel* sifter = NewInstance(ARGSIFTER);
    BufferChannel* packet = NewBuffer("packet");
    TextChannel* address = NewText("address", NULL);
    TextChannel* word = NewText("word", NULL);
    TextChannel* spareWord = NewText("spare word", NULL);
    /* Starts at -1, a value the message does not contain, so the 5 found later must have been
       written by the sifter. */
    ValueChannel* number = NewValue("number", -1.0f);
    TextChannel* tags = NewText("tags", NULL);
    if (sifter) {
        SetBufferOf(packet, xMessage, sizeof xMessage);
        LINK(sifter, 0, packet);
        LINK(sifter, 1, address);
        /* Two children at the repeating text slot: the type-tag child is then not child 4. */
        LINK(sifter, 2, word);
        LINK(sifter, 2, spareWord);
        LINK(sifter, 3, number);
        /* The sifter has to find this child by its slot number, 4. By position it is the sixth
           child linked, after two at slot 2. */
        LINK(sifter, 4, tags);
        /* Drops the lines logged so far, so the line count of 0 below covers this evaluation
           alone. */
        ForgetLines();
        CHECK_FLOAT(Evaluate(sifter), 2.0f);
        CHECK_TEXT(TextOf(address), "/x");
        CHECK_FLOAT(ValueOf(number), 5.0f);
        CHECK_INT(number->sets, 1);
        CHECK_TEXT(TextOf(word), "ab");
        /* The message has a single string, so the second text child must be left untouched, still
           null and not set to an empty text. */
        CHECK(TextOf(spareWord) == NULL);
        CHECK_TEXT(TextOf(tags), ",is");
        CHECK_FLOAT(StoredValue(sifter), 2.0f);
        CHECK_INT(host->lineCount, 0);
        /* Run as any channel is (CallChannel, which it leaves to the Value library): the same. */
        SetValueOf(number, 0.0f);
        /* The number was just put back to 0, so finding 5 again proves a fresh decode. The set
           count going from 1 to 2 shows that SetValueOf is not counted as a set. */
        Run(sifter);
        CHECK_FLOAT(ValueOf(number), 5.0f);
        CHECK_INT(number->sets, 2);

        /* Three numbers for one Value child: the two others are reported on the warning sink. */
        SetBufferOf(packet, posMessage, sizeof posMessage);
        /* The answer counts the arguments in the message, 3, and not the one that found a child. */
        CHECK_FLOAT(Evaluate(sifter), 3.0f);
        CHECK_TEXT(TextOf(address), "/pos");
        CHECK_FLOAT(ValueOf(number), 1.0f);
        CHECK_TEXT(TextOf(tags), ",fff");
        /* One warning for each number without a child: 2.0 and 0.5. The first number, 1.0, took
           the only Value child. */
        CHECK_INT(CountLines(SINK_WARNING, "Argsifter: Value data loss, provide sufficient # children"), 2);
        /* Decoding reads the input and must leave it as it was; the buffer still has its full 28
           bytes. */
        CHECK_INT(packet->size, (int32_t)sizeof posMessage);
    }
    EndInstance(sifter);
    EndChannel(packet), EndChannel(address), EndChannel(word), EndChannel(spareWord), EndChannel(number), EndChannel(tags);
}

/* What the processing tree saw at each of its runs. */
typedef struct TreeView {
    /* The test points address and number at the sifter's children; the arrays then hold a copy of
       their contents for each run. */
    TextChannel* address;
    ValueChannel* number;
    char addresses[4][16];
    float numbers[4];
    int runs;
} TreeView;

/* Called from the tree probe while Bundlesieve is still walking the bundle. It has to copy the
   text, because the next element overwrites the same children. */
static void NoteTreeRun(ProbeChannel* probe, void* context) {
    (void)probe;
    TreeView* view = (TreeView*)context;
    if (view->runs < 4) {
        const char* text = TextOf(view->address);
        /* At most 15 characters are copied into the 16-byte entry. The view was zeroed beforehand,
           so the last byte stays zero and ends the string. */
        strncpy(view->addresses[view->runs], text ? text : "(none)", sizeof view->addresses[0] - 1);
        view->numbers[view->runs] = ValueOf(view->number);
    }
    /* Counts past the four stored entries too, so surplus runs still show up in the number the
       test compares. */
    ++view->runs;
}

void BundlesieveHandsEachElementToArgsifter(void) {
    uint8_t bundle[96];
    int32_t bundleSize = MakeBundle(bundle, posMessage);
    A3d_Channel* sieve = NewInstance(BUNDLESIEVE);
    A3d_Channel* sifter = NewInstance(ARGSIFTER);
    BufferChannel* packet = NewBuffer("packet");
    BufferChannel* message = NewBuffer("message");
    TextChannel* address = NewText("address", NULL);
    TextChannel* word = NewText("word", NULL);
    ValueChannel* numbers[3] = {NewValue("n1", 0.0f), NewValue("n2", 0.0f), NewValue("n3", 0.0f)};
    ProbeChannel* tree = NewProbe("tree");
    TreeView view;
    /* The zeroing sets the run count to 0 and also supplies the closing zeros that NoteTreeRun
       relies on. */
    memset(&view, 0, sizeof view);
    view.address = address;
    view.number = numbers[0];
    if (sieve && sifter && tree) {
        tree->onCall = NoteTreeRun;
        tree->context = &view;
        SetBufferOf(packet, bundle, bundleSize);
        LINK(sieve, 0, packet);
        /* For each element the sieve fills this buffer, evaluates the sifter at slot 3, and then
           runs the tree at slot 4. The sifter reads the same buffer as its input, so the order of
           those steps decides what the tree sees. */
        LINK(sieve, 2, message);
        LINK(sieve, 3, sifter); /* a value channel: the Value slot takes it */
        LINK(sieve, 4, tree);
        LINK(sifter, 0, message);
        LINK(sifter, 1, address);
        LINK(sifter, 2, word);
        for (int i = 0; i < 3; ++i) LINK(sifter, 3, numbers[i]);

        /* A walk that reaches the end answers with the number of elements, here 2. */
        CHECK_FLOAT(Evaluate(sieve), 2.0f);
        CHECK_INT(view.runs, 2);
        CHECK_TEXT(view.addresses[0], "/x");
        CHECK_FLOAT(view.numbers[0], 5.0f);
        CHECK_TEXT(view.addresses[1], "/pos");
        CHECK_FLOAT(view.numbers[1], 1.0f);
        CHECK_INT(message->sets, 2);
        /* The message buffer keeps the last element after the walk, without the four size bytes
           that preceded it in the bundle. */
        CHECK_BYTES(message->data, message->size, posMessage, sizeof posMessage);
        /* The third child gets the third float of "/pos". The "/x" message has only one number and
           never reached this child. */
        CHECK_FLOAT(ValueOf(numbers[2]), 0.5f);
        /* This text is left over from the first element, since "/pos" has no string to replace it. */
        CHECK_TEXT(TextOf(word), "ab");
        CHECK_FLOAT(StoredValue(sieve), 2.0f);
        CHECK_INT(CountLinesStartingWith("Bundlesieve: abort"), 0);
        CHECK_INT(packet->size, bundleSize);

        /* A nested bundle as the second element: Argsifter refuses it with -3, which ends the
         * walk before the tree runs again and is reported as a float. */
        SetBufferOf(packet, bundle, MakeBundle(bundle, goBundle));
        /* Restarts the count, so the new walk writes its entries from index 0 again. */
        view.runs = 0;
        CHECK_FLOAT(Evaluate(sieve), -3.0f);
        /* The "/x" element comes first and still reaches the tree; the refused second element does
           not. */
        CHECK_INT(view.runs, 1);
        CHECK_LINE(SINK_DEBUG, FORM_TEXT_FLOAT, "Bundlesieve: abort initiated bySifter ", "-3");
        /* The stored value carries the negative status as well, so a reader of the field sees the
           same result as a caller. */
        CHECK_FLOAT(StoredValue(sieve), -3.0f);
    }
    EndInstance(sieve);
    EndInstance(sifter);
    EndChannel(packet), EndChannel(message), EndChannel(address), EndChannel(word), EndChannel(tree);
    for (int i = 0; i < 3; ++i) EndChannel(numbers[i]);
}

void PortcatchPresentsDatagramsInItsChildren(void) {
    Peer peer;
    CHECK_INT(PeerOpen(&peer), 0);
    /* The plug-in will listen on this port while the peer sends from its own. Zero stands for no
       port, and the body is then skipped. */
    uint16_t port = PeerFreePort();
    CHECK(port != 0);
    A3d_Channel* catcher = NewInstance(PORTCATCH);
    TextChannel* ip = NewText("ip", "127.0.0.1");
    /* Ports travel as floats. A float holds every integer up to 16777216 exactly, so no port up to
       65535 is rounded. */
    ValueChannel* portValue = NewValue("port", (float)port);
    /* The mode picks the child that receives the data: 6 the buffer at slot 7, 2 the vector at
       slot 5, 3 the matrix at slot 6. */
    ValueChannel* mode = NewValue("mode", 6.0f);
    VectorChannel* vector = NewVector("vector", 0.0f, 0.0f, 0.0f);
    MatrixChannel* matrix = NewMatrix("matrix");
    BufferChannel* bytes = NewBuffer("bytes");
    TextChannel* sender = NewText("sender", NULL);
    ValueChannel* senderPort = NewValue("sender port", 0.0f);
    if (catcher && port) {
        LINK(catcher, 0, ip);
        LINK(catcher, 1, portValue);
        LINK(catcher, 2, mode);
        LINK(catcher, 5, vector);
        LINK(catcher, 6, matrix);
        LINK(catcher, 7, bytes);
        LINK(catcher, 8, sender);
        LINK(catcher, 9, senderPort);
        /* The first evaluation binds; nothing has arrived yet. */
        CHECK_FLOAT(Evaluate(catcher), 0.0f);
        CHECK_LINE(SINK_DEBUG, FORM_TEXT_TEXT, "IP = ", "127.0.0.1");
        char portText[8];
        snprintf(portText, sizeof portText, "%u", (unsigned)port);
        CHECK_LINE(SINK_DEBUG, FORM_TEXT_INTEGER, "Portcatch: Port = ", portText);
        CHECK_LINE(SINK_DEBUG, FORM_TEXT, "Portcatch: socketsetup OK.", "");

        /* Buffer mode: the bytes as they came, and who sent them. */
        CHECK_INT(PeerSend(&peer, port, xMessage, sizeof xMessage), (int)sizeof xMessage);
        /* The answer is the size of the datagram in bytes: 16 here, 12 for the vector and 64 for
           the matrix. */
        CHECK_FLOAT(EvaluateUntilAnswer(catcher), 16.0f);
        CHECK_BYTES(bytes->data, bytes->size, xMessage, sizeof xMessage);
        CHECK_TEXT(TextOf(sender), "127.0.0.1");
        /* The sender's port is the one the peer's socket has, not the port the plug-in listens on. */
        CHECK_FLOAT(ValueOf(senderPort), (float)peer.port);
        CHECK_FLOAT(StoredValue(catcher), 16.0f);

        /* Vector and matrix modes: floats as they lie, handed over by value. */
        const float three[3] = {1.0f, 2.0f, 3.0f};
        SetValueOf(mode, 2.0f);
        /* The floats go out in the machine's own byte order, unlike OSC arguments, which are
           big-endian. Three of them make the 12 bytes answered below. */
        CHECK_INT(PeerSend(&peer, port, three, sizeof three), (int)sizeof three);
        CHECK_FLOAT(EvaluateUntilAnswer(catcher), 12.0f);
        /* The earlier buffer datagram must not have touched this child, so one set in total is
           right. */
        CHECK_INT(vector->sets, 1);
        CHECK_FLOAT(vector->vector.x, 1.0f);
        CHECK_FLOAT(vector->vector.y, 2.0f);
        CHECK_FLOAT(vector->vector.z, 3.0f);

        MatrixValue sixteen;
        /* Runs from -1.0 to 2.75 in steps of 0.25. All are exact as floats and all differ, so a
           transposed or shifted matrix would not compare equal. */
        for (int i = 0; i < 16; ++i) sixteen.m[i] = (float)i * 0.25f - 1.0f;
        SetValueOf(mode, 3.0f);
        CHECK_INT(PeerSend(&peer, port, &sixteen, sizeof sixteen), (int)sizeof sixteen);
        CHECK_FLOAT(EvaluateUntilAnswer(catcher), 64.0f);
        CHECK_INT(matrix->sets, 1);
        CHECK_BYTES(matrix->matrix.m, sizeof matrix->matrix, sixteen.m, sizeof sixteen);
        /* Evaluations that find nothing waiting, like the first one, are normal and must not be
           reported as a failed receive. */
        CHECK_INT(CountLinesStartingWith("Portcatch: recvfrom failed"), 0);
    }
    /* Clears the log, so the single destructor line counted below can only come from ending this
       instance. */
    ForgetLines();
    EndInstance(catcher);
    CHECK_INT(CountLines(SINK_DEBUG, "Portcatch: destructor call ..."), 1);
    EndChannel(ip), EndChannel(portValue), EndChannel(mode), EndChannel(vector), EndChannel(matrix), EndChannel(bytes);
    EndChannel(sender), EndChannel(senderPort);
    PeerClose(&peer);
}

void HarkportReadsOscDatagrams(void) {
    Peer peer;
    CHECK_INT(PeerOpen(&peer), 0);
    uint16_t port = PeerFreePort();
    CHECK(port != 0);
    A3d_Channel* hark = NewInstance(HARKPORT);
    TextChannel* ip = NewText("ip", "127.0.0.1");
    ValueChannel* portValue = NewValue("port", (float)port);
    /* Mode 0 decodes the datagram as OSC; setting it to 1 further down switches the same instance
       to hex output. */
    ValueChannel* mode = NewValue("mode", 0.0f);
    TextChannel* text = NewText("text", NULL);
    ValueChannel* value = NewValue("value", 0.0f);
    TextChannel* address = NewText("address", NULL);
    TextChannel* sender = NewText("sender", NULL);
    ValueChannel* senderPort = NewValue("sender port", 0.0f);
    if (hark && port) {
        LINK(hark, 0, ip);
        LINK(hark, 1, portValue);
        LINK(hark, 2, mode);
        LINK(hark, 3, text);
        LINK(hark, 4, value);
        LINK(hark, 7, address);
        LINK(hark, 8, sender);
        LINK(hark, 9, senderPort);
        /* This evaluation sets up the socket and has to come before anything is sent. It answers
           0, as nothing has arrived. */
        CHECK_FLOAT(Evaluate(hark), 0.0f);
        CHECK_LINE(SINK_DEBUG, FORM_TEXT_TEXT, "IP = ", "127.0.0.1");
        char portText[8];
        snprintf(portText, sizeof portText, "%u", (unsigned)port);
        CHECK_LINE(SINK_DEBUG, FORM_TEXT_INTEGER, "Port = ", portText);
        CHECK_LINE(SINK_DEBUG, FORM_TEXT, "Harkport: socketsetup OK.", "");

        /* OSC mode: one float argument. */
        CHECK_INT(PeerSend(&peer, port, aMessage, sizeof aMessage), (int)sizeof aMessage);
        /* In this mode the answer is not the datagram's size: the 12 bytes of "/a" with one float
           give 2, while hex mode below gives 12 for the same bytes. */
        CHECK_FLOAT(EvaluateUntilAnswer(hark), 2.0f);
        CHECK_TEXT(TextOf(address), "/a");
        CHECK_FLOAT(ValueOf(value), 1.0f);
        CHECK_INT(value->sets, 1);
        CHECK_TEXT(TextOf(sender), "127.0.0.1");
        CHECK_FLOAT(ValueOf(senderPort), (float)peer.port);
        CHECK_FLOAT(StoredValue(hark), 2.0f);

        /* Hex mode: the same datagram as hex text and as text. */
        SetValueOf(mode, 1.0f);
        /* The setup lines were checked above; dropping them leaves only what hex mode logs. */
        ForgetLines();
        CHECK_INT(PeerSend(&peer, port, aMessage, sizeof aMessage), (int)sizeof aMessage);
        CHECK_FLOAT(EvaluateUntilAnswer(hark), 12.0f);
        /* Two capital hex digits per byte turn the 12 bytes into 24 characters. In this mode they
           go to the address child: 2F 61 is "/a" and 3F800000 is the float 1.0. */
        CHECK_TEXT(TextOf(address), "2F6100002C6600003F800000");
        /* As text the datagram ends at its first zero byte, the third one, so only "/a" remains. */
        CHECK_TEXT(TextOf(text), "/a");
        CHECK_LINE(SINK_DEBUG, FORM_TEXT, "2F6100002C6600003F800000", "");
        /* Still the one set from OSC mode: hex mode decodes no arguments and leaves the value
           child alone. */
        CHECK_INT(value->sets, 1);
    }
    ForgetLines();
    EndInstance(hark);
    CHECK_INT(CountLines(SINK_DEBUG, "Harkport: destructor call ..."), 1);
    EndChannel(ip), EndChannel(portValue), EndChannel(mode), EndChannel(text), EndChannel(value), EndChannel(address);
    EndChannel(sender), EndChannel(senderPort);
    PeerClose(&peer);
}

void PortflingSendsDatagrams(void) {
    Peer peer;
    CHECK_INT(PeerOpen(&peer), 0);
    A3d_Channel* fling = NewInstance(PORTFLING);
    TextChannel* ip = NewText("ip", "127.0.0.1");
    /* The plug-in's target is the port of the peer's own socket, so each send can be read back
       there. */
    ValueChannel* portValue = NewValue("port", (float)peer.port);
    ValueChannel* mode = NewValue("mode", 0.0f);
    TextChannel* data = NewText("data", "hello");
    MatrixChannel* matrix = NewMatrix("matrix");
    if (fling) {
        LINK(fling, 0, ip);
        LINK(fling, 1, portValue);
        LINK(fling, 2, mode);
        LINK(fling, 3, data);
        LINK(fling, 6, matrix);
        ForgetLines();
        /* The answer is the number of bytes sent. "hello" goes out as its five characters, without
           the closing zero. */
        CHECK_FLOAT(Evaluate(fling), 5.0f);
        uint8_t received[128];
        CHECK_INT(PeerReceive(&peer, received, sizeof received, 2000), 5);
        CHECK(memcmp(received, "hello", 5) == 0);
        CHECK_LINE(SINK_INFO, FORM_TEXT_TEXT, "Portfling: remote IP:   ", "127.0.0.1");
        char portText[8];
        snprintf(portText, sizeof portText, "%u", (unsigned)peer.port);
        CHECK_LINE(SINK_INFO, FORM_TEXT_INTEGER, "Portfling: remote Port: ", portText);
        CHECK_FLOAT(StoredValue(fling), 5.0f);

        /* Matrix mode, the address unchanged: sixteen floats as they lie, no address line again. */
        for (int i = 0; i < 16; ++i) matrix->matrix.m[i] = (float)(i + 1) * 0.5f;
        /* Only the mode changes; the matrix at slot 6 now supplies the data in place of the text
           at slot 3. */
        SetValueOf(mode, 3.0f);
        CHECK_FLOAT(Evaluate(fling), 64.0f);
        CHECK_INT(PeerReceive(&peer, received, sizeof received, 2000), 64);
        CHECK_BYTES(received, 64, matrix->matrix.m, sizeof matrix->matrix);
        /* All sixteen floats come from one read of the matrix, so they belong to the same moment. */
        CHECK_INT(matrix->gets, 1);
        /* The log was not cleared between the two sends, so the total of 2 is the IP and port line
           of the first send. The second send added none. */
        CHECK_INT(CountLinesStartingWith("Portfling: remote"), 2);
        CHECK_INT(CountLinesStartingWith("Portfling: sendto failed"), 0);
    }
    ForgetLines();
    EndInstance(fling);
    CHECK_INT(CountLines(SINK_DEBUG, "Portfling: destructor call ..."), 1);
    EndChannel(ip), EndChannel(portValue), EndChannel(mode), EndChannel(data), EndChannel(matrix);
    PeerClose(&peer);
}

/* When each of Dotdabber's Value children was evaluated, and whether the texture was locked. */
typedef struct Evaluations {
    /* NoteEvaluation reads this texture's lock state at the moment a child is evaluated. */
    Texture9* texture;
    int clock;
    /* The arrays are indexed by slot, 1 to 6, and entry 0 is unused. The clock is shared by all
       the children, which makes their order numbers comparable. */
    int order[7];
    int lockedAt[7];
} Evaluations;

/* The context given to each child's callback: the shared record, and the slot that tells which
   child is reporting. */
typedef struct WatchedValue {
    Evaluations* evaluations;
    int slot;
} WatchedValue;

static void NoteEvaluation(ValueChannel* value, void* context) {
    (void)value;
    WatchedValue* watched = (WatchedValue*)context;
    Evaluations* e = watched->evaluations;
    /* The clock is raised before it is stored, so the first evaluation gets 1 and a 0 means the
       child was never evaluated. A later evaluation replaces the earlier number. */
    e->order[watched->slot] = ++e->clock;
    e->lockedAt[watched->slot] = e->texture->locked;
}

void DotdabberWritesOnePixelWhileLocked(void) {
    Texture9* texture = Texture9_New(4, 3);
    A3d_Channel* dabber = NewInstance(DOTDABBER);
    TextureChannel* target = NewTexture("target", texture);
    /* row, column, red, green, blue, alpha */
    static const float values[7] = {0.0f, 1.0f, 2.0f, 1.0f, 0.5f, 0.0f, 1.0f};
    static const char* const names[7] = {"", "row", "col", "R", "G", "B", "A"};
    ValueChannel* children[7] = {NULL};
    Evaluations evaluations;
    memset(&evaluations, 0, sizeof evaluations);
    evaluations.texture = texture;
    WatchedValue watched[7];
    for (int slot = 1; slot < 7; ++slot) {
        children[slot] = NewValue(names[slot], values[slot]);
        watched[slot].evaluations = &evaluations;
        watched[slot].slot = slot;
        if (children[slot]) {
            children[slot]->onEvaluate = NoteEvaluation;
            children[slot]->context = &watched[slot];
        }
    }
    if (dabber && texture) {
        LINK(dabber, 0, target);
        for (int slot = 1; slot < 7; ++slot) LINK(dabber, slot, children[slot]);
        ForgetLines();
        Run(dabber);
        const uint8_t* pixel = Texture9_Pixel(texture, 2, 1);
        /* blue, green, red, alpha; each value times 255, truncated */
        const uint8_t expected[4] = {0, 127, 255, 255};
        CHECK_BYTES(pixel, 4, expected, 4);
        int others = 0;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                if (row != 1 || col != 2) others += memcmp(Texture9_Pixel(texture, col, row), "\0\0\0\0", 4) != 0;
        CHECK_INT(others, 0);
        CHECK(Texture9_GuardsIntact(texture));

        /* One lock of that pixel alone at level 0, one unlock, the whole texture marked dirty,
         * and nothing else of the texture: no reference taken or given back. */
        for (int slot = 0; slot < TEXTURE_SLOTS; ++slot) {
            int expectedCalls = slot == TEXTURE_LOCK_RECT || slot == TEXTURE_UNLOCK_RECT || slot == TEXTURE_ADD_DIRTY_RECT;
            if (texture->calls[slot] != expectedCalls)
                CheckFail(__FILE__, __LINE__, "texture slot %d called %d times, not %d", slot, (int)texture->calls[slot], expectedCalls);
        }
        CHECK_INT(texture->lockLevel, 0);
        CHECK_INT(texture->lockFlags, 0);
        CHECK(texture->lockHadRect);
        /* Direct3D's rectangle of the one pixel: right and bottom one past it. */
        CHECK_INT(texture->lockRect.left, 2);
        CHECK_INT(texture->lockRect.right, 3);
        CHECK_INT(texture->lockRect.top, 1);
        CHECK_INT(texture->lockRect.bottom, 2);
        CHECK_INT(texture->wholeDirtyMarks, 1);
        CHECK(!texture->locked);

        /* Row and column before the lock; the colours inside it, red, green, blue, alpha. */
        CHECK(evaluations.order[1] > 0 && evaluations.order[2] > 0);
        CHECK(!evaluations.lockedAt[1] && !evaluations.lockedAt[2]);
        for (int slot = 3; slot < 7; ++slot) {
            CHECK_INT(children[slot]->evaluations, 1);
            CHECK(evaluations.lockedAt[slot]);
            if (slot > 3) CHECK(evaluations.order[slot] > evaluations.order[slot - 1]);
        }
        CHECK_LINE(SINK_DEBUG, FORM_TEXT, "initial passed....", "");
        CHECK_LINE(SINK_DEBUG, FORM_TEXT_INTEGER, "intern width  = ", "4");
        CHECK_LINE(SINK_DEBUG, FORM_TEXT_INTEGER, "intern height = ", "3");

        /* Once per frame: the second call of a frame is refused and touches nothing. */
        host->SetOncePerFrame(dabber, 1);
        ++host->frame;
        Texture9_ForgetCalls(texture);
        Run(dabber);
        CHECK_INT(texture->calls[TEXTURE_LOCK_RECT], 1);
        Run(dabber);
        CHECK_INT(texture->calls[TEXTURE_LOCK_RECT], 1);
        CHECK_INT(texture->calls[TEXTURE_UNLOCK_RECT], 1);
        CHECK_INT(CountLines(SINK_DEBUG, "Dotdabber: discards due to Forced once per frame setting"), 1);
        CHECK_INT(CountLines(SINK_DEBUG, "initial passed...."), 1);
    }
    /* The destructor unlocks once more, though nothing is locked, and says what that gave: this
     * texture refuses the unlock, Direct3D's own may answer D3D_OK. */
    ForgetLines();
    if (texture) Texture9_ForgetCalls(texture);
    EndInstance(dabber);
    if (dabber && texture) {
        int called = CHECK_LINE(SINK_DEBUG, FORM_TEXT, "Dotdabber: DESTRUCTOR CALLED ", "");
        int available = CHECK_LINE(SINK_DEBUG, FORM_TEXT, "... Texture child still available", "");
        char result[16];
        snprintf(result, sizeof result, "%d", (int)texture->lastUnlockResult);
        int unlock = CHECK_LINE(SINK_DEBUG, FORM_TEXT_INTEGER, "... Unlock destructor ", result);
        CHECK(called >= 0 && called < available && available < unlock);
        for (int slot = 0; slot < TEXTURE_SLOTS; ++slot) CHECK_INT(texture->calls[slot], slot == TEXTURE_UNLOCK_RECT);
        CHECK_INT(texture->references, 1);
    }
    EndChannel(target);
    for (int slot = 1; slot < 7; ++slot) EndChannel(children[slot]);
    Texture9_Free(texture);
}

static uint16_t X87ControlWord(void) {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
static void SetX87ControlWord(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

/* A host that creates its Direct3D device without D3DCREATE_FPU_PRESERVE runs every plug-in with
 * the x87 at single precision (control word 0x007F). The colour bytes stay those of the
 * double-precision product: 257/255 and 259/255 give 0 and 2, where a product rounded to single
 * precision gives 257 and 259, bytes 1 and 3. */
void DotdabberColoursIgnoreTheX87Precision(void) {
    Texture9* texture = Texture9_New(2, 2);
    A3d_Channel* dabber = NewInstance(DOTDABBER);
    TextureChannel* target = NewTexture("target", texture);
    static const char* const names[4] = {"R", "G", "B", "A"};
    static const float values[4] = {257.0f / 255.0f, 259.0f / 255.0f, 0.5f, 1.0f};
    ValueChannel* colours[4] = {NULL};
    for (int i = 0; i < 4; ++i) colours[i] = NewValue(names[i], values[i]);
    if (dabber && texture) {
        LINK(dabber, 0, target);
        for (int i = 0; i < 4; ++i) LINK(dabber, 3 + i, colours[i]);
        const uint16_t saved = X87ControlWord();
        SetX87ControlWord(0x007F);
        /* The mode is in force: a product made on the x87 now rounds up. */
        volatile float probe = 257.0f / 255.0f;
        volatile double rounded = (double)probe * 255.0;
        Run(dabber);
        SetX87ControlWord(saved);
        CHECK(rounded == 257.0);
        const uint8_t expected[4] = {127, 2, 0, 255};
        CHECK_BYTES(Texture9_Pixel(texture, 0, 0), 4, expected, 4);
    }
    EndInstance(dabber);
    EndChannel(target);
    for (int i = 0; i < 4; ++i) EndChannel(colours[i]);
    Texture9_Free(texture);
}
