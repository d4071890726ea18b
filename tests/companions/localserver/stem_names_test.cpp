// Stem names as sessions name them, classified in-process: the class a mixing engineer would give
// each, and the rules that get there on names no table spells.

#include "instrument_aliases.h"
#include "stem_classifier.h"

#include "models/import/instrument_catalogue.h"
#include "models/import/instrument_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <span>

#include <string>
#include <vector>

namespace kavrin {
namespace {

using localserver::classifyStem;

struct NamedStem {
    const char *fileName;
    const char *instrument;
};

// Each name classified alone lands in its class.
void expectClasses(std::span<const NamedStem> names) {
    for (const NamedStem &stem : names) {
        EXPECT_EQ(classifyStem(stem.fileName, "").instrument, stem.instrument) << stem.fileName;
    }
}

constexpr NamedStem realWorldNames[] = {
    // drums and percussion as studios write them
    {"01_Kick In.wav", "Kick"}, {"02_Kick_Out.wav", "Kick"}, {"03 Kick Sub.wav", "Kick"},
    {"KICK_IN_Tk3.wav", "Kick"}, {"Kik D112.wav", "Kick"}, {"BD_Inside_01.wav", "Kick"},
    {"SNARE TOP.wav", "Snare"}, {"Snare_Bottom_SM57.wav", "Snare"}, {"Sn Top-02.aif", "Snare"},
    {"SnrBtm.wav", "Snare"}, {"snare_top_take2.wav", "Snare"}, {"Snares_Layer.wav", "Snare"},
    {"Rim Click.wav", "Rimshot"}, {"Cross Stick.wav", "Rimshot"}, {"HH.wav", "HiHat"},
    {"Hats_Closed_KM184.wav", "HiHat"}, {"Hi-Hat Open.wav", "HiHat"}, {"hihat_02.wav", "HiHat"},
    {"Ride Bell.wav", "Ride"}, {"Ride_Cym.wav", "Ride"}, {"Crash L.wav", "Crash"}, {"China.wav", "Cymbal"},
    {"Splash.wav", "Cymbal"}, {"Rack Tom 1.wav", "Tom"}, {"Tom2_421.wav", "Tom"}, {"Floor Tom.wav", "Tom"},
    {"FT_Btm.wav", "Tom"}, {"Toms_Hi_Lo.wav", "Tom"}, {"OH L.wav", "Overhead"},
    {"Overheads_Stereo.wav", "Overhead"}, {"OH_Mono_Coles.wav", "Overhead"}, {"Ovhd R.wav", "Overhead"},
    {"Room L.wav", "Room"}, {"Rooms_Far.wav", "Room"}, {"Amb Mics.wav", "Room"},
    {"Drum Room Mono.wav", "Room"}, {"Crush.wav", "Drums"}, {"Kit Bus.wav", "Drums"},
    {"Drums_Stereo_Print.wav", "Drums"}, {"DrumBus_Smash.wav", "Drums"}, {"Drum Loop_120bpm.wav", "Drums"},
    {"Beat_v2.wav", "Drums"}, {"Breakbeat_Chopped.wav", "Drums"}, {"Clap_Stack.wav", "Clap"},
    {"Claps.wav", "Clap"}, {"Snaps_Layered.wav", "Snap"}, {"Finger Snaps.wav", "Snap"},
    {"Stomps.wav", "Stomps"}, {"Tamb 16ths.wav", "Tambourine"}, {"Shaker_8ths.wav", "Shaker"},
    {"Cowbell.wav", "Cowbell"}, {"Congas_Hi.wav", "Conga"}, {"Bongos.wav", "Bongo"},
    {"Perc_Loop_02.wav", "Percussion"}, {"Percussion Bus.wav", "Percussion"}, {"Timbales.wav", "Percussion"},
    {"Triangle.wav", "Triangle"}, {"Woodblock.wav", "Wood block"}, {"Chimes.wav", "Chime"},
    {"Cabasa.wav", "Cabasa"}, {"Guiro.wav", "Guiro"},
    // bass
    {"Bass DI.wav", "Bass"}, {"Bass_Amp_SVT.wav", "Bass"}, {"BASS_DI_01.wav", "Bass"},
    {"Bass Mic.wav", "Bass"}, {"Bs DI.wav", "Bass"}, {"Electric Bass.wav", "Bass"}, {"Fretless.wav", "Bass"},
    {"Slap Bass.wav", "Bass"}, {"P Bass_DI.wav", "Bass"}, {"Bass Gtr.wav", "Bass"}, {"SubBass.wav", "Bass"},
    {"Sub.wav", "Bass"}, {"808_Glide.wav", "Bass"}, {"Synth Bass.wav", "Bass synth"},
    {"SynBass_Moog.wav", "Bass synth"}, {"Moog Bass.wav", "Bass synth"}, {"Bass Synth Sub.wav", "Bass synth"},
    {"Reese.wav", "Bass synth"}, {"Upright Bass.wav", "Double Bass"}, {"Double Bass Arco.wav", "Double Bass"},
    {"Acoustic Bass.wav", "Bass"},
    // guitars
    {"Gtr 1.wav", "Guitar"}, {"GTR_L.wav", "Guitar"}, {"Guitars_Dbl.wav", "Guitar"},
    {"Rhythm Gtr L.wav", "Guitar"}, {"Rhy Gtr R.wav", "Guitar"}, {"Lead Gtr Solo.wav", "Guitar"},
    {"Gtr Amp 57.wav", "Electric Guitar"}, {"EGtr_Crunch.wav", "Electric Guitar"},
    {"E-Gtr Clean.wav", "Electric Guitar"}, {"Elec Gtr 2.wav", "Electric Guitar"},
    {"Electric Gtr DI.wav", "Electric Guitar"}, {"Dist Gtr L.wav", "Electric Guitar"},
    {"Crunch Gtr_R.wav", "Electric Guitar"}, {"AGtr.wav", "Acoustic Guitar"},
    {"Ac Gtr_Neck.wav", "Acoustic Guitar"}, {"Acoustic_Body_U87.wav", "Acoustic Guitar"},
    {"AcousticGtr12thFret.wav", "Acoustic Guitar"}, {"Nylon Gtr.wav", "Acoustic Guitar"},
    {"Classical Guitar.wav", "Acoustic Guitar"}, {"12 String.wav", "Acoustic Guitar"},
    {"Slide Gtr.wav", "Guitar"}, {"Pedal Steel.wav", "Lap steel"}, {"Lap Steel.wav", "Lap steel"},
    {"Dobro.wav", "Dobro"}, {"Banjo.wav", "Banjo"}, {"Mando.wav", "Mandolin"},
    {"Mandolin_Trem.wav", "Mandolin"}, {"Uke.wav", "Ukulele"}, {"Ukulele Strum.wav", "Ukulele"},
    // keys
    {"Piano L.wav", "Piano"}, {"PNO_Hi.wav", "Piano"}, {"Pno Close R.wav", "Piano"},
    {"Grand Piano_Amb.wav", "Grand Piano"}, {"Piano Room.wav", "Piano"}, {"Upright Piano.wav", "Piano"},
    {"Felt Piano.wav", "Piano"}, {"Keys.wav", "Keyboard"}, {"Kybd Pad.wav", "Keyboard"},
    {"Rhodes.wav", "Rhodes"}, {"Rhodes_Tremolo.wav", "Rhodes"}, {"Wurli L.wav", "Wurlitzer"},
    {"Wurlitzer 200A.wav", "Wurlitzer"}, {"EP_Stereo.wav", "Electric Piano"},
    {"E Piano 2.wav", "Electric Piano"}, {"Clav.wav", "Clavinet"}, {"Clavinet D6.wav", "Clavinet"},
    {"Organ.wav", "Organ"}, {"Hammond B3 Leslie.wav", "Hammond"}, {"B3_Organ_Lo.wav", "Hammond"},
    {"Leslie Top.wav", "Hammond"}, {"Farfisa.wav", "Electric Organ"}, {"Church Organ.wav", "Organ"},
    {"Mellotron Flutes.wav", "Mellotron"}, {"Harpsichord.wav", "Harpsichord"}, {"Celesta.wav", "Keyboard"},
    {"Accordion.wav", "Accordion"}, {"Melodica.wav", "Melodica"},
    // synths and patch words
    {"Synth 1.wav", "Synth"}, {"Synth Pad L.wav", "Synth"}, {"Pad_Warm.wav", "Synth"},
    {"Pluck Arp.wav", "Synth"}, {"Lead Synth.wav", "Synth"}, {"Saw Lead.wav", "Synth"},
    {"Synths_Bus.wav", "Synth"}, {"Juno Pad.wav", "Synth"}, {"Moog Lead.wav", "Synth"},
    {"Arp_16ths.wav", "Synth"}, {"Sequence.wav", "Synth"}, {"Vocoder.wav", "Synth"},
    {"Supersaw Chords.wav", "Synth"}, {"Drone.wav", "Synth"},
    // vocals
    {"Lead Vox.wav", "Vocal"}, {"LdVox_Comp.wav", "Vocal"}, {"Lead Vocal_Main.wav", "Vocal"},
    {"LEAD VOX DBL.wav", "Vocal"}, {"Vox_Verse1.wav", "Vocal"}, {"Vocal Chorus.wav", "Vocal"},
    {"Main Vocal Comp.wav", "Vocal"}, {"Vox Chop.wav", "Vocal"}, {"Rap Vox.wav", "Vocal"},
    {"Adlibs.wav", "Adlib"}, {"Ad-Libs_L.wav", "Adlib"}, {"Ad Lib Shouts.wav", "Adlib"},
    {"BGV 1.wav", "Backing vocal"}, {"BVs Stack.wav", "Backing vocal"}, {"Bkg Vox L.wav", "Backing vocal"},
    {"Backing Vox_Hi.wav", "Backing vocal"}, {"Harmonies.wav", "Backing vocal"},
    {"Harmony Vox.wav", "Backing vocal"}, {"Harms_Hi_Lo.wav", "Backing vocal"}, {"Oohs.wav", "Backing vocal"},
    {"Choir_Full.wav", "Backing vocal"}, {"Gang Vocals.wav", "Backing vocal"}, {"Whisper Vox.wav", "Vocal"},
    {"Talkbox.wav", "Synth"}, {"Beatbox.wav", "Vocal"},
    // orchestral score abbreviations and sections
    {"Vln I.wav", "Violin"}, {"Vlns 2.wav", "Violin"}, {"Violins_Spicc.wav", "Violin"}, {"Vla.wav", "Viola"},
    {"Violas_Pizz.wav", "Viola"}, {"Vc.wav", "Cello"}, {"Vcs_Legato.wav", "Cello"}, {"Cellos.wav", "Cello"},
    {"Celli Pizz.wav", "Cello"}, {"Cb.wav", "Double Bass"}, {"Contrabass.wav", "Double Bass"},
    {"Str_Hi.wav", "Strings"}, {"Strings Ens.wav", "Strings"}, {"Hi Strings.wav", "Strings"},
    {"Low Strings.wav", "Strings"}, {"Orchestra.wav", "Strings"}, {"Pizz.wav", "Strings"},
    {"Fl.wav", "Flute"}, {"Fl 1-2.wav", "Flute"}, {"Flutes.wav", "Flute"}, {"Picc.wav", "Flute"},
    {"Ob.wav", "Oboe"}, {"Oboes.wav", "Oboe"}, {"Cor Anglais.wav", "Oboe"}, {"Cl.wav", "Clarinet"},
    {"Clar 1.wav", "Clarinet"}, {"Bass Cl.wav", "Clarinet"}, {"Bsn.wav", "Bassoon"},
    {"Bassoons.wav", "Bassoon"}, {"Hn 1-4.wav", "French Horn"}, {"Hns.wav", "French Horn"},
    {"French Horns.wav", "French Horn"}, {"Tpt 1.wav", "Trumpet"}, {"Tpts.wav", "Trumpet"},
    {"Trumpets_Stacc.wav", "Trumpet"}, {"Tbn.wav", "Trombone"}, {"Trb 1-2.wav", "Trombone"},
    {"Bass Tbn.wav", "Trombone"}, {"Tba.wav", "Tuba"}, {"Tuba.wav", "Tuba"}, {"Brass Ens.wav", "Brass"},
    {"Low Brass.wav", "Brass"}, {"Horns Section.wav", "Horns"}, {"Horn Section_Stabs.wav", "Horns"},
    {"Sax Section.wav", "Sax"}, {"Tenor Sax.wav", "Sax"}, {"Alto.wav", "Sax"}, {"Bari Sax.wav", "Sax"},
    {"Woodwinds.wav", "Woodwind"}, {"WW.wav", "Woodwind"}, {"Timp.wav", "Timpani"},
    {"Timpani Rolls.wav", "Timpani"}, {"Glock.wav", "Glockerenspiel"}, {"Xylo.wav", "Xylophone"},
    {"Vibes.wav", "Vibraphone"}, {"Marimba.wav", "Marimba"}, {"Harp.wav", "Harp"}, {"Harp Gliss.wav", "Harp"},
    {"Tubular Bells.wav", "Tubular bells"}, {"Cymbals Orch.wav", "Cymbal"}, {"Gran Cassa.wav", "Kick"},
    {"Piatti.wav", "Cymbal"},
    // Spanish and Portuguese, French, German, Italian (with its plurals)
    {"Guitarra Acústica.wav", "Acoustic Guitar"}, {"Guitarra Eléctrica.wav", "Electric Guitar"},
    {"Bajo.wav", "Bass"}, {"Batería.wav", "Drums"}, {"Voz Principal.wav", "Vocal"},
    {"Coros.wav", "Backing vocal"}, {"Teclado.wav", "Keyboard"}, {"Violão.wav", "Acoustic Guitar"},
    {"Baixo.wav", "Bass"}, {"Bateria_Overhead.wav", "Overhead"}, {"Voz.wav", "Vocal"},
    {"Cavaquinho.wav", "Ukulele"}, {"Pandeiro.wav", "Pandero"}, {"Surdo.wav", "Bombo"},
    {"Chant Lead.wav", "Vocal"}, {"Chœurs.wav", "Backing vocal"},
    {"Guitare Électrique.wav", "Electric Guitar"}, {"Basse.wav", "Bass"}, {"Batterie.wav", "Drums"},
    {"Cordes.wav", "Strings"}, {"Cuivres.wav", "Brass"}, {"Gesang.wav", "Vocal"}, {"Schlagzeug.wav", "Drums"},
    {"Gitarre.wav", "Guitar"}, {"E-Gitarre.wav", "Electric Guitar"}, {"Klavier.wav", "Piano"},
    {"Streicher.wav", "Strings"}, {"Bläser.wav", "Horns"}, {"Chitarra.wav", "Guitar"}, {"Voce.wav", "Vocal"},
    {"Archi.wav", "Strings"}, {"Violini I.wav", "Violin"}, {"Viole.wav", "Viola"},
    {"Violoncelli.wav", "Cello"}, {"Contrabbassi.wav", "Double Bass"}, {"Corni.wav", "French Horn"},
    {"Trombe.wav", "Trumpet"}, {"Tromboni.wav", "Trombone"}, {"Flauti.wav", "Flute"},
    {"Clarinetti.wav", "Clarinet"}, {"Fagotti.wav", "Bassoon"}, {"Oboi.wav", "Oboe"}, {"Arpa.wav", "Harp"},
    {"Tastiere.wav", "Keyboard"},
    // world, latin and gospel
    {"Djembe.wav", "Percussion"}, {"Tabla.wav", "Percussion"}, {"Dhol.wav", "Percussion"},
    {"Taiko.wav", "Percussion"}, {"Udu.wav", "Percussion"}, {"Darbuka.wav", "Darbuka"},
    {"Doumbek.wav", "Darbuka"}, {"Cajón.wav", "Cajon"}, {"Kalimba.wav", "Percussion"},
    {"Steel Pan.wav", "Percussion"}, {"Handpan.wav", "Percussion"}, {"Sitar.wav", "Sitar"},
    {"Tanpura Drone.wav", "Sitar"}, {"Bansuri.wav", "Flute"}, {"Shakuhachi.wav", "Flute"},
    {"Erhu.wav", "Erhu"}, {"Guzheng.wav", "Guzheng"}, {"Koto.wav", "Koto"}, {"Oud.wav", "Oud"},
    {"Saz.wav", "Oud"}, {"Bouzouki.wav", "Mandolin"}, {"Duduk.wav", "Oboe"},
    {"Uilleann Pipes.wav", "Bagpipes"}, {"Tin Whistle.wav", "Flute"}, {"Fiddle.wav", "Violin"},
    {"Conga_Tumba.wav", "Conga"}, {"Timbal.wav", "Percussion"}, {"Güiro.wav", "Guiro"},
    {"Claves.wav", "Clave"}, {"Cencerro.wav", "Cowbell"}, {"Maracas.wav", "Maraca"}, {"Agogô.wav", "Agogo"},
    {"Cuíca.wav", "Cuica"}, {"Ganzá.wav", "Shaker"}, {"Tamborim.wav", "Percussion"},
    {"Berimbau.wav", "Percussion"}, {"Hammond Gospel.wav", "Hammond"}, {"Gospel Choir.wav", "Backing vocal"},
    {"Mass Choir L.wav", "Backing vocal"}, {"Praise Organ.wav", "Organ"},
    // drum machines, synthesizers and sound design
    {"TR808.wav", "Drum machine"}, {"TR-909 Kit.wav", "Drums"}, {"909 Hats.wav", "HiHat"},
    {"808 Kick.wav", "Kick"}, {"LinnDrum.wav", "Drum machine"}, {"MPC Beat.wav", "Drums"},
    {"Drum Machine.wav", "Drum machine"}, {"DX7 Bass.wav", "Bass synth"}, {"Minimoog.wav", "Synth"},
    {"Juno-106 Pad.wav", "Synth"}, {"Serum Lead.wav", "Synth"}, {"Virus Pluck.wav", "Synth"},
    {"Riser.wav", "SFX"}, {"FX_Uplifter.wav", "SFX"}, {"Sweep Down.wav", "SFX"},
    {"White Noise Riser.wav", "SFX"}, {"Impacts.wav", "SFX"}, {"Sub Drop.wav", "SFX"},
    {"Reverse Cymbal.wav", "SFX"}, {"Vinyl Crackle.wav", "SFX"},
    // film and TV stems, mix prints
    {"DX Stem.wav", "SFX"}, {"Dialogue_Stem_5.1.wav", "SFX"}, {"DIA_L.wav", "SFX"}, {"ADR_Reel2.wav", "SFX"},
    {"MX Stem.wav", "Mix"}, {"Music_Stem_LR.wav", "Mix"}, {"Score_Cue_1M3.wav", "Mix"},
    {"FX Stem.wav", "SFX"}, {"SFX_Hard.wav", "SFX"}, {"Foley Steps.wav", "SFX"},
    {"Backgrounds FX.wav", "SFX"}, {"Atmos_Rain.wav", "SFX"}, {"M&E.wav", "Mix"}, {"Walla.wav", "SFX"},
    {"Narration.wav", "SFX"}, {"Full Mix.wav", "Mix"}, {"Ref Mix.wav", "Mix"}, {"Instrumental.wav", "Mix"},
    {"Song_Instrumental_Master.wav", "Mix"}, {"TV Track.wav", "Mix"}, {"A Cappella.wav", "Vocal"},
    {"Acapella_Master.wav", "Vocal"}, {"Vocals Only.wav", "Vocal"}, {"Rough Mix_v3.wav", "Mix"},
    {"Premaster.wav", "Mix"}, {"Print_Stereo.wav", "Mix"},
    // guitars, basses, amplifiers and keyboards by model or maker
    {"Strat_Neck.wav", "Electric Guitar"}, {"Tele Clean.wav", "Electric Guitar"},
    {"Les Paul Crunch.wav", "Electric Guitar"}, {"Marshall.wav", "Electric Guitar"},
    {"Marshall_57_Cap.wav", "Electric Guitar"}, {"Kemper DI.wav", "Electric Guitar"},
    {"Axe-Fx.wav", "Electric Guitar"}, {"AC30.wav", "Electric Guitar"}, {"Mesa Rect.wav", "Electric Guitar"},
    {"Ampeg SVT.wav", "Bass"}, {"Sansamp.wav", "Bass"}, {"P-Bass.wav", "Bass"}, {"Jazz Bass DI.wav", "Bass"},
    {"Hofner.wav", "Bass"}, {"Rhodes Mk1.wav", "Rhodes"}, {"Wurly_200.wav", "Wurlitzer"},
    {"CP70.wav", "Electric Piano"}, {"Steinway D.wav", "Grand Piano"}, {"Nord Piano.wav", "Piano"},
    {"Nord Lead.wav", "Synth"}, {"Prophet 5.wav", "Synth"}, {"OB-6 Brass.wav", "Synth"},
    {"MS-20.wav", "Synth"}, {"Jupiter-8 Pad.wav", "Synth"}, {"Mellotron.wav", "Mellotron"},
    {"Chamberlin.wav", "Mellotron"}, {"Solina Strings.wav", "Synth"},
    // held out: numbering, take tags, mic positions, L/R, caps and separators
    {"01-Kick.In.wav", "Kick"}, {"02 kick out.wav", "Kick"}, {"[03] Snare_Top.wav", "Snare"},
    {"Audio 1_04.wav", "others"}, {"Bass_DI#02.wav", "Bass"}, {"Gtr.L.wav", "Guitar"}, {"GtrR.wav", "Guitar"},
    {"leadvox_comp_v2.wav", "Vocal"}, {"LEADVOX.wav", "Vocal"}, {"bgvs_harm_L.wav", "Backing vocal"},
    {"OHL.wav", "Overhead"}, {"OH-R_U87.wav", "Overhead"}, {"Kick (Sub).wav", "Kick"},
    {"Pno+Strings.wav", "Piano"}, {"Piano_L_Take 4_comp.wav", "Piano"}, {"vln1_spicc_Rt.wav", "Violin"},
    {"Tpt1+2.wav", "Trumpet"}, {"ACGTR_BODY_KM184.wav", "Acoustic Guitar"},
    {"E.Gtr-Amp-Far.wav", "Electric Guitar"}, {"SynthPad_L-R.wav", "Synth"}, {"BassSynth.wav", "Bass synth"},
    {"vox.dbl.R.wav", "Vocal"}, {"Snr_Top.02.wav", "Snare"}, {"kick__in.wav", "Kick"}, {"KickIn.wav", "Kick"},
    {"kickin.wav", "Kick"}, {"snaretop.wav", "Snare"}, {"OVERHEADS.wav", "Overhead"}, {"toms 1+2.wav", "Tom"},
    {"Perc_Shkr.wav", "Shaker"}, {"GTR 2 - CRUNCH - SM57 - TAKE 3.wav", "Electric Guitar"},
    {"Vocal_Lead_Comp_Final_v3.wav", "Vocal"}, {"BV_Ooh_Hi_01.wav", "Backing vocal"},
    {"Rhodes_DI_St.wav", "Rhodes"},
    // podcasts, interviews, shows and film dialogue by the speaker's role
    {"Host_Mic1.wav", "SFX"}, {"Guest 2.wav", "SFX"}, {"CoHost.wav", "SFX"}, {"Interviewer_Lav.wav", "SFX"},
    {"Interviewee.wav", "SFX"}, {"Narrator_Take2.wav", "SFX"}, {"Podcast_Ep12_Host.wav", "SFX"},
    {"Ep03_Guest_Lav.wav", "SFX"}, {"Presenter_Boom.wav", "SFX"}, {"Man 1.wav", "SFX"},
    {"Guest Vocal.wav", "Vocal"}, {"Host Guitar.wav", "Guitar"},
    // Swedish, Danish, Norwegian and Dutch
    {"Trummor.wav", "Drums"}, {"Bastrumma.wav", "Kick"}, {"Virvel_Topp.wav", "Snare"},
    {"Elgitarr_1.wav", "Electric Guitar"}, {"Akustisk Gitarr.wav", "Acoustic Guitar"}, {"Elbas DI.wav", "Bass"},
    {"Sång.wav", "Vocal"}, {"Kör.wav", "Backing vocal"}, {"Stråkar.wav", "Strings"}, {"Flygel.wav", "Grand Piano"},
    {"Trommer.wav", "Drums"}, {"Lilletromme.wav", "Snare"}, {"Klaver.wav", "Piano"}, {"Kor_Høj.wav", "Backing vocal"},
    {"Fløjte.wav", "Flute"}, {"Kassegitar.wav", "Acoustic Guitar"}, {"Skarptromme.wav", "Snare"},
    {"Hardingfele.wav", "Violin"}, {"Strykere.wav", "Strings"}, {"Zang Lead.wav", "Vocal"},
    {"Achtergrondzang.wav", "Backing vocal"}, {"Gitaar Links.wav", "Guitar"}, {"Strijkers.wav", "Strings"},
    {"Blazers.wav", "Horns"}, {"Basgitaar.wav", "Bass"}, {"Vleugel.wav", "Grand Piano"},
    // Japanese track sheets and words in romaji
    {"Uta_Main.wav", "Vocal"}, {"Gt 1.wav", "Guitar"}, {"Ba.wav", "Bass"}, {"Dr_Kit.wav", "Drums"},
    {"Cho 1.wav", "Backing vocal"}, {"Korasu.wav", "Backing vocal"}, {"Hamori_Hi.wav", "Backing vocal"},
    {"AGt.wav", "Acoustic Guitar"}, {"EGt_L.wav", "Electric Guitar"}, {"Shinse Pad.wav", "Synth"},
    {"Wadaiko.wav", "Percussion"}, {"Shinobue.wav", "Flute"}, {"Sanshin.wav", "Shamisen"}, {"Kikku.wav", "Kick"},
    {"Beesu.wav", "Bass"}, {"Ereki.wav", "Electric Guitar"},
    // French studio slang
    {"Gratte Elec.wav", "Electric Guitar"}, {"Pied.wav", "Kick"}, {"Caisse Claire.wav", "Snare"},
    {"Charley.wav", "HiHat"}, {"Tom Basse.wav", "Tom"}, {"Voix Lead.wav", "Vocal"}, {"Choristes.wav", "Backing vocal"},
    {"Backs_G.wav", "Backing vocal"}, {"Basse Ampli.wav", "Bass"}, {"Bruitages.wav", "SFX"}, {"Voix Off.wav", "SFX"},
    {"Synthés.wav", "Synth"}, {"Batt.wav", "Drums"},
    // choir voicings
    {"Sopranos.wav", "Backing vocal"}, {"Altos 1.wav", "Backing vocal"}, {"Tenors_Div.wav", "Backing vocal"},
    {"Choir Basses.wav", "Backing vocal"}, {"SATB_Tutti.wav", "Backing vocal"}, {"Chamber Choir.wav", "Backing vocal"},
    {"Choir_Sop_Hi.wav", "Backing vocal"},
    // microphone techniques: the pair alone is the room, beside an instrument it yields
    {"Decca Tree L.wav", "Room"}, {"Outriggers.wav", "Room"}, {"Blumlein.wav", "Room"}, {"Mains_L.wav", "Room"},
    {"Strings Decca C.wav", "Strings"}, {"Piano XY.wav", "Piano"}, {"AcGtr_ORTF.wav", "Acoustic Guitar"},
    {"Choir Spaced Pair.wav", "Backing vocal"}, {"Gtr Mid Side.wav", "Guitar"}, {"Kick MS.wav", "Kick"},
    // film and TV: backgrounds, production effects and sound
    {"BG_Stem.wav", "SFX"}, {"BGs_5.1.wav", "SFX"}, {"BKGD_Ext_City.wav", "SFX"}, {"PFX_Reel1.wav", "SFX"},
    {"PEFX.wav", "SFX"}, {"Room Tone.wav", "SFX"}, {"Foley_FX.wav", "SFX"}, {"Prod DX Boom.wav", "SFX"},
    {"Lav_1.wav", "SFX"}, {"DME_Full.wav", "Mix"}, {"Music Bed.wav", "Mix"}, {"Underscore_Cue3.wav", "Mix"},
    // instruments by model or nickname
    {"LP_Crunch.wav", "Electric Guitar"}, {"SG Rhythm.wav", "Electric Guitar"}, {"Jag_Clean.wav", "Electric Guitar"},
    {"Wah Gtr.wav", "Electric Guitar"}, {"Bone 1.wav", "Trombone"}, {"Bones.wav", "Trombone"},
    {"Doghouse.wav", "Double Bass"}, {"Violin Bass.wav", "Bass"}, {"Rhodey.wav", "Rhodes"}, {"Stage 73.wav", "Rhodes"},
    {"D-50 Pad.wav", "Synth"}, {"Voyager Lead.wav", "Synth"}, {"Supraphonic.wav", "Snare"},
    {"Flugel.wav", "Flugelhorn"}, {"Skins.wav", "Drums"}, {"Sousa.wav", "Tuba"},
};

TEST(StemNames, RealWorldNamesLandInTheClassAnEngineerWouldChoose) {
    expectClasses(realWorldNames);
}

// Names no table spells, written right: the rules alone decide them.
constexpr NamedStem ruleNames[] = {
    // accents fold, in composed and decomposed form, in either case
    {"Violín 1.wav", "Violin"}, {"Violi\xcc\x81n 1.wav", "Violin"}, {"CAJÓN.wav", "Cajon"},
    {"VIOLÍN_02.wav", "Violin"}, {"Flöten.wav", "Flute"}, {"Güiro.wav", "Guiro"},
    // plurals and "-ing" forms read as their word
    {"Bongoes.wav", "Bongo"}, {"Glockenspiels.wav", "Glockerenspiel"}, {"Harmony.wav", "Backing vocal"},
    {"Violini.wav", "Violin"}, {"Trombe.wav", "Trumpet"}, {"Fagotti.wav", "Bassoon"}, {"Violões.wav", "Acoustic Guitar"},
    {"Geigen.wav", "Violin"}, {"Whistling.wav", "Whistle"}, {"Clapping.wav", "Clap"}, {"Drumming.wav", "Drums"},
    // two words written as one
    {"snaretop.wav", "Snare"}, {"kickin_02.wav", "Kick"}, {"LEADVOX.wav", "Vocal"}, {"drumbus.wav", "Drums"},
    // the start of exactly one instrument word, or its skeleton
    {"Xyloph.wav", "Xylophone"}, {"Accord.wav", "Accordion"}, {"Trmpt 2.wav", "Trumpet"}, {"Clrnt.wav", "Clarinet"},
    {"Mrmba.wav", "Marimba"}, {"Sxphn.wav", "Sax"}, {"Tmbrn.wav", "Tambourine"}, {"Ocrna.wav", "Ocarina"},
    // ... refused where two instruments fit, or the word has vowels inside
    {"Bas.wav", "others"}, {"Vio.wav", "others"}, {"Harmon.wav", "others"}, {"Tmb.wav", "others"},
    {"Bngs.wav", "others"}, {"Take 3.wav", "others"}, {"The End.wav", "others"}, {"Track 12.wav", "others"},
    // a word inside a longer match is part of it, and a room mic yields to its instrument
    {"TR808 Snare.wav", "Snare"}, {"TR808.wav", "Drum machine"}, {"Double Basses.wav", "Double Bass"},
    {"Basses.wav", "Bass"}, {"Gtr Acoustic Room.wav", "Acoustic Guitar"}, {"Drum Room.wav", "Room"},
    // a guessed short form yields to any written word
    {"Marshall Cap.wav", "Electric Guitar"}, {"Cue 1M3 Score.wav", "Mix"},
    // a qualifier yields to the instrument word beside it...
    {"Acoustic Bass.wav", "Bass"}, {"Upright Piano.wav", "Piano"}, {"Tenor Vox.wav", "Vocal"},
    {"Bari Gtr.wav", "Guitar"}, {"Piccolo Snare.wav", "Snare"}, {"Alto Flute.wav", "Flute"},
    {"Massive Kick.wav", "Kick"}, {"Tele Vox.wav", "Vocal"}, {"Fuzz Bass.wav", "Bass"},
    // ... unless it says which kind of it this is
    {"Gtr Acoustic.wav", "Acoustic Guitar"}, {"Nylon Gtr.wav", "Acoustic Guitar"}, {"Grand Pno.wav", "Grand Piano"},
    {"Steinway Piano.wav", "Grand Piano"}, {"Amp Gtr.wav", "Electric Guitar"},
    // alone, each still names its instrument
    {"Upright.wav", "Double Bass"}, {"Tenor.wav", "Sax"}, {"Nylon.wav", "Acoustic Guitar"},
    // patch words decide last; a synthesizer beside "bass" makes a synth bass
    {"Strings Pad.wav", "Strings"}, {"Lead.wav", "Synth"}, {"Analog Bass.wav", "Bass synth"},
    {"Bass Pad.wav", "Bass"},
    // words run together, any number of them: the fewest and longest known words
    {"backingvocalhigh.wav", "Backing vocal"}, {"electricguitarright.wav", "Electric Guitar"},
    {"leadvocaldouble.wav", "Vocal"}, {"snaretopmic.wav", "Snare"}, {"kickinsub.wav", "Kick"},
    {"drumroommono.wav", "Room"}, {"trumpetsleft.wav", "Trumpet"}, {"Backgroundvocals.wav", "Backing vocal"},
    {"stringshighlegato.wav", "Strings"}, {"Backgroundgesang.wav", "Backing vocal"},
    // an everyday or show word is no short form; "Ep" before a number is an episode
    {"Ep12_Mix.wav", "Mix"}, {"Podcast_Ep12.wav", "others"}, {"EP 2.wav", "Electric Piano"},
    {"EP1.wav", "Electric Piano"}, {"Sting.wav", "others"}, {"Sit.wav", "others"}, {"Tim.wav", "others"},
    {"Manager.wav", "others"},
    // an instrument noun outranks gesture, effect, role and patch words
    {"Gtr Swells.wav", "Guitar"}, {"Horn Swells.wav", "Horns"}, {"Vox Hits.wav", "Vocal"}, {"Piano Hits.wav", "Piano"},
    {"Taiko Hits.wav", "Percussion"}, {"Gtr Feedback.wav", "Guitar"}, {"Growl Bass.wav", "Bass"},
    {"Swells.wav", "SFX"}, {"Growl.wav", "Vocal"},
    // a short form that fits instruments of several languages: the other words choose
    {"Ctb Pizz.wav", "Double Bass"}, {"Ctb.wav", "others"}, {"Tmp Perc.wav", "Timpani"}, {"Tmp Brass.wav", "Brass"},
};

// One slip of the pen on a word of five letters or more, or a spelling that sounds the same, read
// as the one word it fits; refused where two fit or a written word names another instrument.
constexpr NamedStem misspelledNames[] = {
    {"Trumept.wav", "Trumpet"}, {"Celllo.wav", "Cello"}, {"Xylophne.wav", "Xylophone"}, {"Kongas.wav", "Conga"},
    {"Snaer Top.wav", "Snare"}, {"Pinao.wav", "Piano"}, {"Tympani.wav", "Timpani"}, {"Violinn 2.wav", "Violin"},
    {"Marimab.wav", "Marimba"}, {"Trumepts.wav", "Trumpet"}, {"Xylofone.wav", "Xylophone"},
    {"Acoustc Guitar.wav", "Acoustic Guitar"}, {"Electirc Gtr.wav", "Electric Guitar"}, {"Brass Trumept.wav", "Trumpet"},
    {"Cymbel.wav", "Cymbal"}, {"Guiter L.wav", "Guitar"}, {"Tamborrine.wav", "Tambourine"},
    {"Bass Trumept.wav", "Bass"}, {"Bango.wav", "others"}, {"Snake.wav", "others"}, {"Hello.wav", "others"},
    {"Mandy.wav", "others"},
};

TEST(StemNames, WordFormsAccentsAndShortFormsFollowTheRules) {
    expectClasses(ruleNames);
}

TEST(StemNames, MisspelledWordsReadAsTheOneWordTheyFit) {
    expectClasses(misspelledNames);
}

// The misspelling rule measured on every name of the tables written right and on every spelling the
// catalogue, the word list and the vocabulary hold: it changes none of them.
TEST(StemNames, MisspellingRuleChangesNoNameWrittenRight) {
    std::vector<std::string> names;
    for (const NamedStem &stem : realWorldNames) {
        names.emplace_back(stem.fileName);
    }
    for (const NamedStem &stem : ruleNames) {
        names.emplace_back(stem.fileName);
    }
    for (const InstrumentWord &entry : instrumentWordList) {
        names.emplace_back(entry.name);
        names.insert(names.end(), entry.alternatives.begin(), entry.alternatives.end());
    }
    for (const localserver::VocabularyEntry &entry : localserver::stemVocabulary()) {
        names.emplace_back(entry.spelling);
    }
    std::vector<std::string> changed;
    for (const std::string &name : names) {
        const std::string strict = classifyStem(name + ".wav", "", {.typos = false}).instrument;
        const std::string read = classifyStem(name + ".wav", "").instrument;
        if (strict != read) {
            changed.push_back(name + ": " + strict + " -> " + read);
        }
    }
    EXPECT_GT(names.size(), 3000U);
    EXPECT_TRUE(changed.empty()) << changed.size() << " of " << names.size() << " changed, first "
                                 << changed.front();
}

// The catalogue's and the word list's own spellings, each alone as a name, keep their type whatever
// the vocabulary adds.
TEST(StemNames, CatalogueAndWordListSpellingsKeepTheirTypes) {
    for (const CatalogueType &type : builtInInstrumentTypes) {
        EXPECT_EQ(classifyStem(std::string(type.name) + ".wav", "").instrument, type.id) << type.name;
    }
    for (const InstrumentWord &entry : instrumentWordList) {
        const std::string expected = entry.typeId.empty() ? "others" : std::string(entry.typeId);
        EXPECT_EQ(classifyStem(std::string(entry.name) + ".wav", "").instrument, expected) << entry.name;
        for (std::string_view alternative : entry.alternatives) {
            EXPECT_EQ(classifyStem(std::string(alternative) + ".wav", "").instrument, expected) << alternative;
        }
    }
}

// Each vocabulary line maps onto a type the catalogue has (no new types), and no spelling is
// claimed by two types: alone as a name, every spelling reads as its own line's type.
TEST(StemNames, EveryVocabularySpellingNamesItsCatalogueType) {
    EXPECT_TRUE(localserver::unreadVocabularyLines().empty()) << localserver::unreadVocabularyLines().front();
    ASSERT_GT(localserver::stemVocabulary().size(), 1000U);
    for (const localserver::VocabularyEntry &entry : localserver::stemVocabulary()) {
        const std::string name = std::string(entry.spelling) + ".wav";
        if (entry.kind == localserver::WordKind::numberTag) {
            continue; // a tag alone is the word it spells
        }
        if (entry.kind == localserver::WordKind::neutral) {
            EXPECT_EQ(classifyStem(name, "").instrument, "others") << entry.spelling;
            continue;
        }
        EXPECT_TRUE(findBuiltInType(entry.typeId) != nullptr || templateClassOfType(entry.typeId) != nullptr)
            << entry.typeId;
        EXPECT_EQ(classifyStem(name, "").instrument, entry.typeId) << entry.spelling;
    }
}

// Everyday words read as written: none is a misspelling, a short form, a compound or words run
// together, and no English ending but the plural is read into one.
constexpr NamedStem everydayWordNames[] = {
    {"Tables.wav", "others"}, {"Dinner Tables.wav", "others"}, {"Slaves.wav", "others"}, {"Chives.wav", "others"},
    {"Thorns.wav", "others"}, {"Sharps.wav", "others"}, {"Vices.wav", "others"}, {"Middle.wav", "others"},
    {"Riddle.wav", "others"}, {"Ballet.wav", "others"}, {"Wallet.wav", "others"}, {"Shaper.wav", "others"},
    {"Kitchen Table.wav", "others"}, {"Garden Pipe.wav", "others"}, {"Padding 2.wav", "others"},
    {"Leading Edge.wav", "others"}, {"Concert_Recording.wav", "others"}, {"Melodic Theme.wav", "others"},
    {"Prison Cell.wav", "others"}, {"Breaking Glass.wav", "others"}, {"Shake Hands.wav", "others"},
    {"Tomboy.wav", "others"}, {"Kickback.wav", "others"}, {"Snapshot.wav", "others"}, {"Cables.wav", "others"}, {"Fiddling.wav", "others"},
    // not in the list, but five letters one dropped from a word of six ("pianot") read as no slip
    {"Pinots.wav", "others"}, {"Pinot Noir.wav", "others"},
    // a plural of an instrument word is still that instrument, an unknown word's forms still read
    {"Bells_Far.wav", "Bell"}, {"Harmonicas.wav", "Harmonica"}, {"Shakering.wav", "Shaker"},
};

TEST(StemNames, EverydayWordsAreReadAsWritten) {
    expectClasses(everydayWordNames);
}

// Every word of lower-case letters in the English word list the build reads (some 64,000, none
// picked): a word that is no spelling of the tables (nor the plural of one) names no instrument.
TEST(StemNames, EnglishWordsNameNoInstrument) {
    std::set<std::string> spellings;
    const auto addSpelling = [&](std::string_view spelling) {
        const std::vector<std::string> words = localserver::stemWords(spelling);
        if (words.size() == 1) {
            spellings.insert(localserver::stemWordKey(words.front()));
        }
    };
    for (const CatalogueType &type : builtInInstrumentTypes) {
        addSpelling(type.id);
        addSpelling(type.name);
    }
    for (const InstrumentWord &entry : instrumentWordList) {
        if (!entry.typeId.empty()) {
            addSpelling(entry.name);
            std::for_each(entry.alternatives.begin(), entry.alternatives.end(), addSpelling);
        }
    }
    for (const localserver::VocabularyEntry &entry : localserver::stemVocabulary()) {
        if (!entry.typeId.empty()) {
            addSpelling(entry.spelling);
        }
    }
    const auto namesOne = [&](const std::string &word) {
        const auto spelled = [&](std::string_view stem, std::string_view ending = {}) {
            return spellings.contains(std::string(stem) + std::string(ending));
        };
        const std::string_view w(word);
        return spelled(w) || (w.ends_with("s") && spelled(w.substr(0, w.size() - 1))) ||
               (w.ends_with("es") && spelled(w.substr(0, w.size() - 2))) ||
               (w.ends_with("ies") && spelled(w.substr(0, w.size() - 3), "y"));
    };
    std::ifstream list(KAVRIN_WORD_LIST);
    ASSERT_TRUE(list.is_open()) << KAVRIN_WORD_LIST;
    std::vector<std::string> sampled;
    for (std::string word; std::getline(list, word);) {
        const bool lowerCase = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        if (lowerCase && !namesOne(word)) {
            sampled.push_back(word);
        }
    }
    ASSERT_GT(sampled.size(), 50000U);
    std::vector<std::string> read;
    for (const std::string &word : sampled) {
        if (const std::string instrument = classifyStem(word + ".wav", "").instrument; instrument != "others") {
            read.push_back(word + " as " + instrument);
        }
    }
    EXPECT_TRUE(read.empty()) << read.size() << " of " << sampled.size() << ", first " << read.front();
}

// A modifier (a harmony, a voicing, a loop, a genre, an effect) narrows the instrument noun beside
// it and never replaces it; alone it names what it did.
constexpr NamedStem modifierNames[] = {
    {"Keys Harm.wav", "Keyboard"}, {"Lead Harm Synth.wav", "Synth"}, {"Rhodes Harmony 2.wav", "Rhodes"},
    {"Gtr Harms L.wav", "Guitar"}, {"Vox Harm.wav", "Backing vocal"}, {"Lead Vox Harmony Hi.wav", "Backing vocal"},
    {"Harmonies_Stack.wav", "Backing vocal"}, {"Harm 3.wav", "Backing vocal"},
    {"Strings Altos.wav", "Strings"}, {"Archi Alti.wav", "Strings"}, {"Brass Sopranos.wav", "Brass"},
    {"Violas Tenors.wav", "Viola"}, {"Choir Altos.wav", "Backing vocal"}, {"Trebles_Div.wav", "Backing vocal"},
    {"Sub Boom.wav", "SFX"}, {"Sub Hits 02.wav", "SFX"}, {"Impact Sub.wav", "SFX"}, {"Sub Impacts.wav", "SFX"},
    {"Kick Sub Boom.wav", "Kick"}, {"Sub.wav", "Bass"},
    {"Arp Loop 120.wav", "Synth"}, {"Pluck Loops.wav", "Synth"}, {"Guitar Loop 90bpm.wav", "Guitar"},
    {"Vocal Loop.wav", "Vocal"}, {"Loop 3.wav", "Sample"},
    {"Trap Bass Chords.wav", "Synth"}, {"Future Bass Lead.wav", "Synth"}, {"Bass House Stabs.wav", "Synth"},
    {"DnB Pad.wav", "Synth"}, {"Future Bass.wav", "Bass"}, {"Boom Bap Loop.wav", "Drums"},
    {"Drum Rack.wav", "Drums"}, {"Drum Rack 2.wav", "Drums"}, {"Instrument Rack.wav", "others"},
    {"Synth Instrument Rack.wav", "Synth"}, {"Rack.wav", "Tom"}, {"Rack Tom 2.wav", "Tom"},
};

TEST(StemNames, TheNounDecidesAndModifiersNarrowIt) {
    expectClasses(modifierNames);
}

// Studio words in Japanese (katakana, kanji), Korean, Russian, Ukrainian and Chinese: read in Latin
// letters, or as written where they romanise poorly.
constexpr NamedStem otherScriptNames[] = {
    {"ギター.wav", "Guitar"}, {"ボーカル_メイン.wav", "Vocal"}, {"リードボーカル.wav", "Vocal"},
    {"コーラス 2.wav", "Backing vocal"}, {"ハモリ.wav", "Backing vocal"}, {"ドラム.wav", "Drums"},
    {"キック In.wav", "Kick"}, {"スネア・トップ.wav", "Snare"}, {"ベース DI.wav", "Bass"}, {"ピアノ.wav", "Piano"},
    {"キーボード.wav", "Keyboard"}, {"ストリングス.wav", "Strings"}, {"シンセパッド.wav", "Synth"},
    {"エレキギター1_L.wav", "Electric Guitar"}, {"アコギ.wav", "Acoustic Guitar"}, {"ギターSolo.wav", "Guitar"},
    {"歌.wav", "Vocal"}, {"仮歌.wav", "Vocal"}, {"太鼓.wav", "Percussion"}, {"鍵盤.wav", "Keyboard"},
    {"三味線.wav", "Shamisen"}, {"生ドラム.wav", "Drums"}, {"声_01.wav", "Vocal"}, {"弦楽器.wav", "Strings"},
    {"보컬.wav", "Vocal"}, {"기타.wav", "Guitar"}, {"베이스.wav", "Bass"}, {"드럼.wav", "Drums"}, {"킥.wav", "Kick"},
    {"스네어.wav", "Snare"}, {"피아노.wav", "Piano"}, {"건반.wav", "Keyboard"}, {"코러스.wav", "Backing vocal"},
    {"합창.wav", "Backing vocal"}, {"스트링.wav", "Strings"}, {"북.wav", "Percussion"},
    {"Вокал.wav", "Vocal"}, {"Бэк-вокал.wav", "Backing vocal"}, {"Гитара.wav", "Guitar"},
    {"Электрогитара.wav", "Electric Guitar"}, {"Бас.wav", "Bass"}, {"Бас-гитара DI.wav", "Bass"},
    {"Барабаны.wav", "Drums"}, {"Бочка.wav", "Kick"}, {"Рабочий.wav", "Snare"}, {"Тарелки.wav", "Cymbal"},
    {"Клавиши.wav", "Keyboard"}, {"Струнные.wav", "Strings"}, {"Скрипка 1.wav", "Violin"}, {"Альт.wav", "Viola"},
    {"Виолончель.wav", "Cello"}, {"Хор.wav", "Backing vocal"}, {"Рояль.wav", "Grand Piano"},
    {"Гітара.wav", "Guitar"}, {"Барабани.wav", "Drums"}, {"Ударні.wav", "Drums"}, {"Клавішні.wav", "Keyboard"},
    {"吉他.wav", "Guitar"}, {"钢琴.wav", "Piano"}, {"人声.wav", "Vocal"}, {"歌録音.wav", "Vocal"}, {"二胡.wav", "Erhu"}, {"古筝.wav", "Guzheng"},
    // words of no studio meaning stay unread
    {"東京.wav", "others"}, {"Москва.wav", "others"}, {"서울.wav", "others"},
};

TEST(StemNames, NamesInOtherScriptsAreRead) {
    expectClasses(otherScriptNames);
    // the name keeps its own script, split where the script changes
    EXPECT_EQ(classifyStem("ギターSolo.wav", "").name, "ギター Solo");
}

// German compounds by their head word, and instruments and sources the tables lacked.
constexpr NamedStem compoundAndNewNames[] = {
    {"Querflöte.wav", "Flute"}, {"Piccoloflöte.wav", "Flute"}, {"Kinderchor.wav", "Backing vocal"},
    {"Männerchor 2.wav", "Backing vocal"}, {"Barockgeige.wav", "Violin"}, {"Kirchenorgel.wav", "Organ"},
    {"Konzertharfe.wav", "Harp"}, {"Bassposaune.wav", "Trombone"}, {"Frauenstimmen.wav", "Vocal"},
    {"Cimbasso.wav", "Trombone"}, {"Cimbassi_Stacc.wav", "Trombone"}, {"Audience L.wav", "Room"},
    {"Audience Mics.wav", "Room"}, {"Crowd Mics R.wav", "Room"}, {"PodMic Host 2.wav", "SFX"},
    {"RE20 Guest.wav", "SFX"}, {"Procaster.wav", "SFX"}, {"RE20 Kick.wav", "Kick"},
};

TEST(StemNames, CompoundsByTheirHeadAndNewWords) {
    expectClasses(compoundAndNewNames);
}

TEST(StemNames, AccentedNamesKeepTheirLettersAndWords) {
    EXPECT_EQ(localserver::stemWords("VIOLÍN_02.wav"), (std::vector<std::string>{"VIOLÍN", "02"}));
    EXPECT_EQ(localserver::stemWords("GuitarraEléctrica.wav"), (std::vector<std::string>{"Guitarra", "Eléctrica"}));
    EXPECT_EQ(localserver::stemWords("CanciónGuitar ÉTÉ.wav"), (std::vector<std::string>{"Canción", "Guitar", "ÉTÉ"}));
    // the shared phrase is found whatever the case of its accented letters
    const localserver::StemClassification stem = classifyStem("CANCIÓN_Guitarra.wav", "canción");
    EXPECT_EQ(stem.name, "Guitarra");
    EXPECT_EQ(stem.instrument, "Guitar");
}

} // namespace
} // namespace kavrin
