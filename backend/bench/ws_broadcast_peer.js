// The fan-out peer of bench_playback: a plain broadcast server on the `ws` package, as a
// developer would write one. Every text message received goes to every connected client.
// Usage: node ws_broadcast_peer.js PORT
'use strict';
let ws;
try {
  ws = require('ws');
} catch (e) {
  ws = require('/usr/share/nodejs/ws');  // Debian's node-ws, outside Node's own search path
}
const server = new ws.WebSocketServer({ host: '127.0.0.1', port: Number(process.argv[2]) });
server.on('connection', (socket) => {
  socket.on('message', (data, isBinary) => {
    for (const client of server.clients) {
      if (client.readyState === ws.WebSocket.OPEN) client.send(data, { binary: isBinary });
    }
  });
});
