// osc.js as a peer of channelhost's OSC tools, run by tools_peer_test.cpp:
//   node osc_js_peer.js MODULES decode FILE   the packet in FILE as osc.js reads it, as JSON
//   node osc_js_peer.js MODULES send PORT     osc.js's own packets to 127.0.0.1:PORT, a datagram each
"use strict";
const [modules, mode, argument] = process.argv.slice(2);
const osc = require(modules + "/osc");
const fs = require("fs");
const dgram = require("dgram");

if (mode === "decode") {
    const packet = osc.readPacket(new Uint8Array(fs.readFileSync(argument)), {metadata: true});
    console.log(JSON.stringify(packet, (key, value) => (value instanceof Uint8Array ? Array.from(value) : value)));
} else if (mode === "send") {
    const packets = [
        {address: "/js/all", args: [{type: "i", value: -5}, {type: "f", value: 0.5}, {type: "s", value: "h\u00e9"},
                                    {type: "b", value: new Uint8Array([1, 2, 3])}, {type: "d", value: 0.1},
                                    {type: "T"}, {type: "N"}, {type: "c", value: "q"}]},
        {timeTag: {raw: [0xEED6A88A, 0x80000000]},
         packets: [{address: "/js/one", args: [{type: "i", value: 1}]}, {address: "/js/two", args: []}]},
    ];
    const socket = dgram.createSocket("udp4");
    let left = packets.length;
    for (const p of packets) {
        socket.send(Buffer.from(osc.writePacket(p, {metadata: true})), Number(argument), "127.0.0.1", () => {
            if (--left === 0) socket.close();
        });
    }
} else {
    console.error("usage: node osc_js_peer.js MODULES decode FILE | send PORT");
    process.exit(2);
}
