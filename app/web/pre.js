// The page object the web backends call (Module.moorPage): the canvas, the stored files,
// the sound through Web Audio, and the host object. A page embedding the game may set
// window.brindlemoorHost before loading it to take the host calls itself.
(function () {
  var canvas = null, ctx2d = null;
  var audio = null;
  var storage = { blocked: false, syncing: false, again: false };

  function warn(text) { console.warn('brindlemoor: ' + text); }

  var defaultHost = {
    // Every call is logged; the share sheet offers the saved picture as a download.
    call: function (c, page) {
      console.log('brindlemoor host: ' + c['class'] + '.' + c.method + ' ' + JSON.stringify(c.args));
      if (c.method === 'SaveImageAndroidJNI' && c.args.length > 0) page.offerDownload(c.args[0]);
    },
    openLink: function (url) { window.open(url, '_blank', 'noopener'); },
    message: function (title, text) { console.log('brindlemoor message: ' + title + ': ' + text); },
  };

  var page = {
    firstFrameAt: 0,
    restored: [],  // the stored files found at start
    framesPut: 0,
    putFrame: function (pixels, width, height) {
      if (!canvas) canvas = Module.canvas || document.getElementById('canvas');
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        ctx2d = null;
      }
      if (!ctx2d) ctx2d = canvas.getContext('2d', { alpha: false });
      var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
      ctx2d.putImageData(new ImageData(bytes, width, height), 0, 0);
      page.framesPut++;
      if (!page.firstFrameAt) {
        page.firstFrameAt = performance.now();
        if (Module.onFirstFrame) Module.onFirstFrame(page.firstFrameAt);
      }
    },

    // The settings and saved pictures live in /data, kept in IndexedDB.
    syncStorage: function () {
      if (storage.blocked) return;
      if (storage.syncing) { storage.again = true; return; }
      storage.syncing = true;
      FS.syncfs(false, function (err) {
        storage.syncing = false;
        if (err) {
          storage.blocked = true;
          warn('the browser refused to store the settings (' + err + '); they last until the page closes');
          return;
        }
        if (storage.again) { storage.again = false; page.syncStorage(); }
      });
    },
    offerDownload: function (name) {
      // A bare file name in the game's folder, nothing else.
      if (typeof name !== 'string' || !/^[A-Za-z0-9._-]+$/.test(name) || name.indexOf('..') >= 0) return;
      var bytes;
      try { bytes = FS.readFile('/data/' + name); } catch (e) { warn('no picture ' + name + ' to share'); return; }
      var url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
      var a = document.createElement('a');
      a.href = url;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    },

    host: function (kind, json) {
      var h = window.brindlemoorHost || defaultHost;
      var o = JSON.parse(json);
      try {
        if (kind === 'link') (h.openLink || defaultHost.openLink)(o.url);
        else if (kind === 'message') (h.message || defaultHost.message)(o.title, o.text);
        else (h.call || defaultHost.call)(o, page);
      } catch (e) {
        warn('the host object failed on ' + kind + ': ' + e);
      }
    },

    // Our mixer's blocks played through a script processor; 0 without Web Audio.
    openAudio: function () {
      var AC = window.AudioContext || window.webkitAudioContext;
      if (!AC) return 0;
      var ctx;
      try { ctx = new AC(); } catch (e) { warn('no audio context: ' + e); return 0; }
      var node = ctx.createScriptProcessor(2048, 0, 2);
      var block = 0, blockFrames = 0;
      node.onaudioprocess = function (ev) {
        var out = ev.outputBuffer, frames = out.length;
        if (frames > blockFrames) {
          if (block) _free(block);
          block = _malloc(frames * 8);
          blockFrames = frames;
        }
        Module._moor_web_audio_render(block, frames);
        var mixed = HEAPF32.subarray(block >> 2, (block >> 2) + frames * 2);
        var l = out.getChannelData(0), r = out.getChannelData(1);
        for (var i = 0; i < frames; i++) { l[i] = mixed[2 * i]; r[i] = mixed[2 * i + 1]; }
      };
      node.connect(ctx.destination);
      audio = { ctx: ctx, node: node, unlocked: false };
      var kinds = ['pointerdown', 'touchstart', 'touchend', 'mousedown', 'keydown'];
      function running() {
        if (audio.unlocked || ctx.state !== 'running') return;
        audio.unlocked = true;
        kinds.forEach(function (k) { document.removeEventListener(k, unlock, true); });
        Module._moor_web_audio_unlocked();
      }
      // Browsers start the context suspended until the page is touched or a key is pressed.
      function unlock() { ctx.resume().then(running, function () {}); }
      kinds.forEach(function (k) { document.addEventListener(k, unlock, true); });
      ctx.onstatechange = running;
      setTimeout(running, 0);
      return ctx.sampleRate;
    },
    decodeSound: function (handle, path) {
      var bytes;
      try { bytes = FS.readFile(path); } catch (e) { Module._moor_web_audio_decoded(handle, 0, -1); return; }
      var data = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      audio.ctx.decodeAudioData(data).then(function (buf) {
        var n = buf.length;
        var l = buf.getChannelData(0), r = buf.numberOfChannels > 1 ? buf.getChannelData(1) : l;
        var ptr = _malloc(Math.max(1, n * 8));
        var h = HEAPF32.subarray(ptr >> 2, (ptr >> 2) + 2 * n);
        for (var i = 0; i < n; i++) { h[2 * i] = l[i]; h[2 * i + 1] = r[i]; }
        Module._moor_web_audio_decoded(handle, ptr, n);
        _free(ptr);
      }, function () { Module._moor_web_audio_decoded(handle, 0, -1); });
    },
    audioState: function () { return audio ? audio.ctx.state : 'none'; },
    storageIdle: function () { return !storage.syncing; },
    storageBlocked: function () { return storage.blocked; },
  };
  Module.moorPage = page;

  // Stored files are read back before the game starts; blocked storage (private mode)
  // leaves them in memory.
  Module.preRun = [].concat(Module.preRun || [], [function () {
    FS.mkdir('/data');
    try {
      FS.mount(IDBFS, {}, '/data');
    } catch (e) {
      storage.blocked = true;
      warn('no stored files in this browser (' + e + '); settings last until the page closes');
      return;
    }
    addRunDependency('moor-storage');
    var done = false;
    function ready(err) {
      if (done) return;
      done = true;
      if (err) {
        storage.blocked = true;
        warn('the browser keeps no stored files here (' + err + '); settings last until the page closes');
      }
      try { page.restored = FS.readdir('/data').filter(function (n) { return n[0] !== '.'; }); } catch (e) {}
      removeRunDependency('moor-storage');
    }
    try { FS.syncfs(true, ready); } catch (e) { ready(e); }
    setTimeout(function () { ready('no answer from the storage'); }, 5000);
  }]);
})();
