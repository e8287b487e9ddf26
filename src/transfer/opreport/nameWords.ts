/** Word lists of the name rules: eponyms, words that follow them, capitalised words that are no names, and names that are also common words. */

/** Surnames that name approaches, signs, implants, instruments and classifications. */
export const EPONYMS: ReadonlySet<string> = new Set(
  `thompson smith robinson allgöwer allgower donati kocher langenbeck hardinge watson jones henry thompson moore southern austin hueter smith-petersen
  pfannenstiel weber gartland garden neer schatzker lisfranc chopart colles barton monteggia galeazzi bankart hill sachs latarjet bristow judet
  letournel stoppa kirschner steinmann hohmann cobb freer bovie foley hemovac jackson pratt mayo metzenbaum allis weitlaner gelpi charnley
  masquelet ilizarov krackow bunnell kessler mason allen tinel phalen lachman mcmurray trendelenburg thomas ober spurling hawkins jobe speed
  yergason apley ottawa dupuytren achilles baker morton hoffa hunter bennett rolando maisonneuve tillaux segond osgood schlatter sinding larsen
  perthes ewing paget volkmann esmarch chloraprep ioban betadine stryker zimmer biomet depuy synthes arthrex exactech mitek tornier wright
  smith-robinson schöttle schottle blumensaat insall salvati caton deschamps dejour fulkerson elmslie trillat maquet roux goldthwait
  lapidus akin chevron austin keller mcbride scarf cotton evans kidner strayer vulpius baumann silfverskiöld silfverskiold
  watson-jones kaplan gerdy wrisberg humphrey hoffmann lister guyon kanavel finochietto richards dennis brown vicryl monocryl prolene
  ethibond fiberwire stratafix tegaderm xeroform kerlix coban webril ace jamshidi frazier yankauer kerrison leksell penfield woodson
  hibbs cloward harrington luque cotrel dubousset wiltse gill denis ferguson meyerding magerl anderson montesano aitken salter harris
  ranawat swanson sauve kapandji darrach bowers ulnar essex lopresti mumford jupiter fernandez frykman melone weiss tile young burgess
  pipkin pauwels winquist russell taylor winquist-hansen gustilo bado hawkins sanders essex-lopresti essex lauge hansen danis denis-weber`.split(/\s+/).filter(Boolean),
);

/** Words that, after a capitalised word, make it an eponym or a thing ("Henry approach", "Thompson-type stem"). */
export const EPONYM_FOLLOWERS =
  'approach|approaches|incision|incisions|fracture|fractures|classification|type|retractors?|elevators?|clamps?|forceps|scissors|drains?|stitch|stitches|sutures?|technique|procedure|maneuver|manoeuvre|test|sign|osteotomy|pins?|wires?|nails?|plates?|screws?|frame|prosthesis|hemiarthroplasty|arthroplasty|lesion|position|point|line|angle|triangle|interval|space|ligament|tubercle|canal|dressing|drape|prep|bandage|cast|splint|table|traction|tongs|holder|knot|loop|graft|repair|reconstruction|fusion|method|criteria|grade|stage|score|view|index|ratio|bed|tray|stem|head|component|system|bone|bursa|disease|syndrome|deformity|contracture|tendon|block|solution';

/** Capitalised words that are never a name where they stand (section words, roles, anatomy, places, drugs, months). */
export const NOT_NAME_WORDS: ReadonlySet<string> = new Set(
  `the a an and or of in on at to for with by from as is was were be been none n/a na unknown not applicable same
  patient pt name surgeon surgeons assistant assistants resident fellow attending anesthesia anaesthesia anesthesiologist anesthetist anaesthetist
  nurse scrub circulator circulating tech technician staff team family contact emergency guardian parent mother father spouse wife husband
  son daughter brother sister partner pcp primary care referring physician provider doctor dr mr mrs ms miss prof md do rn pa crna np
  operative operation procedure procedures report note date service surgery preoperative postoperative diagnosis diagnoses indication indications
  findings technique description plan implants implant closure draping positioning position tourniquet complications disposition specimens
  ebl drains fluids consent history right left bilateral general spinal regional local block mac endotracheal lma sedation
  department hospital medical center centre clinic institute university health regional st saint memorial general county community
  orthopaedic orthopedic orthopaedics orthopedics surgical services unit ward room bed floor or pacu icu er ed
  monday tuesday wednesday thursday friday saturday sunday
  he she his her him they them their we i our you it this that these those there here then next
  dictated signed electronically reviewed addendum attestation time out time-out
  knee hip shoulder ankle elbow wrist hand foot spine femur tibia fibula patella humerus radius ulna acl pcl mcl lcl mpfl
  total arthroplasty arthroscopy reconstruction repair release fixation reduction open internal
  no yes x-ray xray ct mri fluoroscopy c-arm pa-c`.split(/\s+/).filter(Boolean),
);

/** Names that are also common words, months or modal verbs: they go only where they stand in a full name. */
export const COMMON_WORDS: ReadonlySet<string> = new Set(
  `will may might can shall must would could should mark grant ray rose bill bob hope faith joy june july august april march
  january february september october november december jan feb mar apr jun jul aug sep sept oct nov dec
  frank drew dean wade gene sue pat rich chase hunter miles cliff dale glen glenn brook brooke grace summer dawn amber iris lily ivy violet
  ruby pearl crystal sterling price young long white brown black green gray grey king page bell hall wall ward lane hill banks woods
  field rivers cross pike stone bishop baker cook mason potter turner carter walker fisher porter best small short strong love early
  major minor little foot head hand arm back bone knee lamb swift wise bright fair free noble sharp stern sage rob jack sandy
  forest heath holly jewel lane reed rowan sky storm autumn winter spring penny dusty rusty buck doc art jerry`.split(/\s+/).filter(Boolean),
);

/**
 * Words of operative reports that are no one's name, in any case: section and
 * field words, anatomy, technique, devices, drugs, abbreviations and the words
 * dictated sentences start with. A sentence whose capitalised words are these,
 * words that are never names, common words and names already found needs no
 * tagger.
 */
export const PLAIN_WORDS: ReadonlySet<string> = new Set(
  `about above across additionally adequate after afterwards again all also although among another any approximately around
  attention because before below beneath between both but careful carefully chronic completed complete copious copiously currently deep
  despite direct directly distally during each either entire estimated every excellent excess extensive final finally following
  further furthermore given gently hence however if immediately including initially instead intraoperatively intraoperative
  later meanwhile meticulous minimal moderate most multiple neither nor now once one only other otherwise over overall per
  perioperatively postoperatively preoperatively previously prior proximally routine satisfactory several significant since so
  some standard subsequently such sufficient than thereafter therefore though three through throughout thus two four five six
  seven eight nine ten twelve first second third fourth upon under until using via what when where whereas which while
  within without yet adequately appropriately approximate
  abduction abscess acetabular acetabulum acromial acromioplasty adductor adhesions allograft ambulate ambulation amount
  anchor anchors anterior anteriorly antibiotic antibiotics approach arthrodesis arthrotomy articular arthroscope arthroscopic
  aspiration autograft axial axillary baseplate bandage bandages bearing bilaterally bleeding blood bolster brace braces broach
  broaches bump bupivacaine burr button cage cancellous cannula cannulated capsule capsular capsulotomy cartilage cast cement
  cemented cervical chondral clamp closed collar component components compression condyle condition configuration contralateral
  cortical cortex crutches cup cutting debridement debrided decompression decortication defect deficit deflated deltoid dermis
  diagnostic diaphysis disc discectomy dislocation displaced dissection distal dorsal drain drape drapes draped dressing
  dressings drill drilled drilling elevation excision exposure extension extensor external extremity fascia fascial
  femoral fibular flexion flexor fluoroscopic footprint fracture fractures fragment fragments fusion glenoid
  graft grafts guide guidewire hardware heel hemarthrosis hemiarthroplasty hemostasis hinged humeral immobilizer implanted
  incision incisions inferior infiltration insert inserted instability instruments interference intramedullary irrigation
  irrigated joint lateral laterally lavage layered layers ligament ligaments liner locking longitudinal lower lumbar malleolus
  medial medially meniscal meniscectomy meniscus metaphyseal metatarsal midline motion muscle nerve neurovascular nylon osteophytes
  osteotomy palmar paraspinal partial patellar pedicle pelvic percutaneous periosteum pillow plate plates platysma plantar popliteal
  portal portals posterior posteriorly prepared prepped pronator prone prosthesis provisional proximal
  pulley quadriceps radial radiographs reamed reamer reamers reaming reduced repaired resected resection
  retracted retraction retractors rotator sagittal screw screws sheath shell skin sling soft splint stable staples stem
  sterile subacromial subchondral subcutaneous subcuticular suction superficial superior supine suture sutures synovectomy
  synovial synovitis synovium talar tarsal tendon tendons tenotomy thigh thoracic tibial tissue tissues trial trials
  transverse tray triceps trochanter tubercle tuberosity tunnel tunnels upper vascular volar weight wound wounds
  aspirin enoxaparin lovenox rivaroxaban xarelto apixaban eliquis warfarin coumadin heparin cefazolin ancef vancomycin clindamycin
  tranexamic txa ketorolac toradol ropivacaine lidocaine marcaine exparel dexamethasone ondansetron oxycodone acetaminophen
  tylenol ibuprofen celecoxib gabapentin epinephrine saline
  dvt vte pe wbat nwb pwb ttwb fwb rom prom arom cpm scd scds iv po prn bid tid qid qd daily orif crpp tka tha tsa rsa ucl tfcc mtp
  pip dip cmc mcp acdf peek pmma uhmwpe mmhg mg ml cc cm mm kg ap fx dx hx tx rx sx postop preop
  activity allergies assessment complication course diet discharge dispo
  follow followup return instructions loss medications narrative orders output outcome
  physical occupational therapy precautions prophylaxis rehabilitation specimen summary urine
  apply applied avoid begin check continue discontinue elevate encourage ice keep limit maintain monitor obtain remove resume
  schedule start use wean placed performed noted obtained identified confirmed released excised removed inspected
  size qty quantity value ref type item items manufacturer catalog
  non post pre op up full thickness wire wires pin pins planned risks benefits alternatives consented
  dob birth age sex gender mrn acct encounter email fax ssn csn bioabsorbable absorbable
  forearm finger fingers thumb toe toes hallux calf leg legs groin buttock pelvis sacrum neck
  clavicle scapula acromion olecranon carpal carpus scaphoid lunate metacarpal phalanx phalanges talus calcaneus
  navicular cuboid cuneiform metatarsals sesamoid malleolar tibiofibular syndesmosis patellofemoral tibiofemoral
  supraclavicular infraclavicular interscalene sciatic saphenous peroneal digital touch
  triathlon attune taperloc swivelock tightrope pushlock corkscrew endobutton suturetape labraltape juggerknot healicoil bioraptor
  nexgen vanguard accolade trident pinnacle corail tritanium trigen intertan gamma tfna pfna lcp dhs versa continuum rt`.split(/\s+/).filter(Boolean),
);
