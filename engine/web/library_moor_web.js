// The JavaScript half of the web backends: thin calls into the page object that pre.js
// sets up (Module.moorPage), so that the page's behaviour lives in one readable place.
mergeInto(LibraryManager.library, {
  moor_web_put_frame: function (pixels, width, height) {
    Module.moorPage.putFrame(pixels, width, height);
  },
  moor_web_sync_storage: function () {
    Module.moorPage.syncStorage();
  },
  moor_web_console: function (text) {
    console.log(UTF8ToString(text));
  },
  moor_web_host: function (kind, json) {
    Module.moorPage.host(UTF8ToString(kind), UTF8ToString(json));
  },
  moor_web_audio_open: function () {
    return Module.moorPage.openAudio();
  },
  moor_web_audio_decode: function (handle, path) {
    Module.moorPage.decodeSound(handle, UTF8ToString(path));
  },
  moor_web_query: function (name) {
    var value = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (value === null) return 0;
    var size = lengthBytesUTF8(value) + 1;
    var ptr = _malloc(size);
    stringToUTF8(value, ptr, size);
    return ptr;
  },
});
