// Calls from the game into the host activity (static Java methods through JNI).
#pragma once

class demoClass {
public:
    // call_multilang("13") on the activity class.
    static void My_LanguageCodeIs(int code);
    // Clears isAppBackground first; the host shows an interstitial.
    static void show_chartboost();
    // The host shares "Image_Save.png" from the writable directory.
    static void Open_Share_Sheet();
    // multitouchon / multitouchoff on the GL view class.
    static void setMultiTouchOn(bool on);
    static void getInstance();
    // showInterstitialAd on the activity base class: the other interstitial.
    static void showInterstitialAd();
    // Only stores the flag under "isSmallAdLoaded" (and flushes).
    static void Small_Ad_Succesfully_Loaded(bool flag);
};
