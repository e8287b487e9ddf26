/**
 * Invented operative reports (every person, number and place made up) with
 * what a careful reader takes from each: the identifiers that must go, the
 * words that must stay, and the fields the reader should fill.
 */
export interface CorpusExpectation {
  /** The patient's own identifiers (names, numbers, dates of birth). */
  patient: string[];
  /** Names of relatives and contacts. */
  relatives: string[];
  /** Names of staff. */
  staff: string[];
  /** Full dates (of service, of birth, of signing). */
  dates: string[];
  /** Phones, e-mails, addresses, ages over 89 and record numbers not already listed. */
  other: string[];
  /** Words that look like names or dates but must stay (eponyms, facilities, months, modal verbs). */
  keep: string[];
  tourniquet: boolean;
  /** Name fragments of every implant left in the patient (lower case, each must be in one listed name). */
  implants: string[];
  /** Key words of each surgical step (each must be in one extracted step). */
  steps: string[];
  /** Post-op members: a word the value must hold, or null when the report names none. */
  postop: { weightbearing: string | null; brace: string | null; DVT: string | null; followup: string | null };
}

export interface CorpusReport {
  id: string;
  text: string;
  expect: CorpusExpectation;
}

const DICTATION = `Mr. Halvard Quenneville is a 67-year-old gentleman with end-stage osteoarthritis of the right knee who has failed conservative care. He was seen in clinic on March 3, 2025 with his wife, Ingrid Quenneville, and his daughter Solveig. Risks and benefits were discussed and he wishes to proceed. We will proceed with a right total knee arthroplasty.

The patient was brought to the operating room on 04/17/2025 and spinal anesthesia was administered by Dr. Petronella Ashgrove. He was placed supine on the operating table with a bump under the ipsilateral hip. A thigh tourniquet was applied. The right lower extremity was prepped with ChloraPrep and draped in the usual sterile fashion with an Ioban drape. A time-out was performed.

The tourniquet was inflated to 300 mmHg. A midline skin incision was made and a medial parapatellar arthrotomy was performed. The patella was everted and the ACL and menisci were excised. The distal femur was cut with the intramedullary guide at 5 degrees of valgus. The proximal tibia was resected perpendicular to its mechanical axis. Flexion and extension gaps were checked and balanced. Trial components were placed and the knee was taken through a range of motion. The patella was resurfaced and a 35 mm patellar button was cemented. The final Stryker Triathlon femoral component size 5 and tibial baseplate size 5 were cemented, and a 10 mm polyethylene insert was impacted. The wound was irrigated with pulsed lavage. The arthrotomy was closed with #1 Vicryl, the subcutaneous tissue with 2-0 Monocryl and the skin with staples. Excess cement was removed and the peroneal nerve was protected throughout.

Leonie Farrant, PA-C, assisted throughout the case and provided retraction. The patient tolerated the procedure well and was taken to the PACU in stable condition. May resume diet as tolerated.

POSTOPERATIVE PLAN: Weight bearing as tolerated with a walker. Aspirin 81 mg twice daily for 4 weeks for DVT prophylaxis. Follow-up in 2 weeks for staple removal. An X-ray will be obtained in clinic.

Dictated by Dr. Cordelia Whitmarsh on April 17, 2025.`;

const TEMPLATE = `OPERATIVE REPORT
Patient Name.........: Brandvold, Maren T.
DOB..................: 02/11/1958
MRN..................: 004417829
Date of Service......: 2025-05-06
Surgeon: Dr. Anselm Wójcik   Assistant: Tamsin Kearle, RN
Anesthesiologist: Dr. Ruaridh Penhallow
Anesthesia: General endotracheal anesthesia with interscalene block
Preoperative Diagnosis: Right rotator cuff tear
Postoperative Diagnosis: Right rotator cuff tear, massive
Procedure: Right arthroscopic rotator cuff repair
Position: Beach chair with arm positioner
Tourniquet: None
Findings: Full-thickness supraspinatus tear retracted to the glenoid.
Description of Procedure: The patient was positioned in the beach chair position with the head secured. Standard posterior portal was established. Diagnostic arthroscopy was performed. The subacromial space was debrided and an acromioplasty was performed with a burr. The footprint was prepared to bleeding bone. Two Arthrex 4.75 mm SwiveLock anchors were inserted into the greater tuberosity. The tendon was repaired in a double-row configuration. Portals were closed with 3-0 nylon.
Implants: Arthrex SwiveLock anchor 4.75 mm x2
Post-op: Sling with abduction pillow for 6 weeks. No weight bearing on the operative extremity. No DVT prophylaxis. Physical therapy to start passive range of motion at 1 week. Follow up in 10 days.`;

const NUMBERED = `PROCEDURE: Left ankle open reduction internal fixation, bimalleolar fracture.
SURGEON: Dr. Jorunn Ekwueme
ASSISTANT: Dr. Pascoe Lindqvist (resident)
ANESTHESIA: General LMA with popliteal block.
INDICATIONS: Ms. Okonkwo-Reyes is a 44-year-old woman who sustained a bimalleolar ankle fracture on 6/2/2025.
TECHNIQUE:
1. A lateral incision was made over the distal fibula and the superficial peroneal nerve was identified and protected.
2. The fracture was reduced with a pointed reduction clamp and provisionally held with a K-wire.
3. A 3.5 mm lag screw was placed across the fracture.
4. A one-third tubular plate was contoured and applied with 6 cortical screws.
5. A medial incision was made and the medial malleolus was reduced and fixed with two 4.0 mm cannulated screws.
6. Fluoroscopy confirmed anatomic reduction and hardware position.
7. Wounds were irrigated and closed with 2-0 Vicryl and 3-0 nylon using Allgöwer–Donati sutures.
A thigh tourniquet was used at 250 mmHg for 68 minutes.
IMPLANTS:
- Synthes one-third tubular plate, 7-hole
- 3.5 mm cortical screws x6
- 3.5 mm lag screw x1
- 4.0 mm cannulated screws x2

POSTOP: Non-weight bearing for 6 weeks in a splint. Enoxaparin 40 mg daily for 4 weeks. Return to clinic in 2 weeks.`;

const CRLF = [
  'OPERATIVE NOTE',
  'Patient: Theodora Vassilakis-Brun',
  'Acct #: 88 1204 5531',
  'FIN: 7730019',
  'Date of surgery: 12 June 2025',
  'Surgeon: Dr. Ottoline Marchetti',
  'Procedure: Left total hip arthroplasty',
  'Anesthesia: Spinal',
  'Positioning: The patient was placed in the lateral decubitus position with a peg board and an axillary roll.',
  'No tourniquet was used.',
  'Approach: A posterior approach was used. The short external rotators were tagged and released. The femoral neck osteotomy was performed. The acetabulum was reamed to 52 mm and a 54 mm acetabular shell was impacted with two screws. A polyethylene liner was seated. The femur was broached and a size 6 femoral stem was impacted. A 36 mm femoral head was placed and the hip was reduced. The capsule and rotators were repaired through drill holes.',
  'Closure: Layered closure with 1 Stratafix and 2-0 Vicryl, skin with staples.',
  'Implants: Zimmer G7 acetabular shell 54 mm; two 6.5 mm screws; polyethylene liner 36 mm; Taperloc femoral stem size 6; 36 mm femoral head',
  'Postoperative plan: WBAT with posterior hip precautions. Apixaban 2.5 mg twice daily for 35 days. Follow-up in 6 weeks with X-ray.',
].join('\r\n');

const ACCENTS = `Operative Report
Patient: Zoë Åkesson-Lindqvist
Date of Birth: 19/08/1972
Surgeon: Dr. Dörte Nøstvik-Schäfer
Resident: Dr. Íñigo Ferrández
Indication: Zoë is a 52-year-old woman with recurrent patellar instability.
Procedure: Left medial patellofemoral ligament reconstruction
The patient was placed supine with a lateral post. A thigh tourniquet was inflated for the graft harvest only and deflated before tunnel drilling. A gracilis autograft was harvested and prepared to 6 mm. Two 3.0 mm suture anchors were placed at the medial patella. The femoral tunnel was drilled at Schöttle's point under fluoroscopy. The graft was passed and fixed with a 6 x 20 mm interference screw at 30 degrees of flexion. The wound was closed with 2-0 Vicryl and 3-0 Monocryl.
Mrs. Åkesson-Lindqvist's partner, Benoît Leclercq-Dufresne, was updated after the case.
Post-op: Hinged knee brace locked in extension. Weight bearing as tolerated in brace. Aspirin 81 mg daily for 2 weeks. Follow up in 2 weeks.`;

const HEADER_BLOCK = `ST. BRIGID REGIONAL MEDICAL CENTER
Department of Orthopaedic Surgery
1400 Harrowgate Avenue, Port Selwyn, OR 97401

PATIENT NAME: OSTRANDER, CALLUM J.
MRN: 55-201-774     FIN: 990031457     ENCOUNTER #: E 4417 2201
DOB: 07/22/1949     AGE: 75     SEX: M
DATE OF SERVICE: 09/14/2024
ATTENDING: Lucinda Farquharson, MD
PCP: Dr. Emeric Taillefer
REFERRING PHYSICIAN: Wendeline Sato, DO
ROOM: 4 West 12

PREOPERATIVE DIAGNOSIS: Displaced left distal radius fracture.
OPERATION PERFORMED: Open reduction internal fixation of left distal radius.
ANESTHESIA: Supraclavicular block with MAC.
TOURNIQUET: Upper arm tourniquet at 250 mmHg for 55 minutes.
DESCRIPTION OF PROCEDURE: A modified Henry approach was made over the flexor carpi radialis. The pronator quadratus was elevated. The fracture was reduced under fluoroscopy and a Synthes volar locking plate was applied with 3 locking screws distally and 3 cortical screws proximally. The pronator quadratus was repaired and the skin closed with 4-0 nylon.
IMPLANTS: Synthes 2.4 mm volar distal radius plate; 2.4 mm locking screws x3; 3.5 mm cortical screws x3
POSTOP PLAN: Volar splint. Non-weight bearing on the left upper extremity. No chemoprophylaxis. Follow up in 10-14 days, return to clinic in 2 weeks for suture removal.`;

const TABLES = `# Operative Report

| Field | Value |
|---|---|
| Patient | Pemberton-Vaux, Isolde |
| MRN | 77 301 992 |
| Date of service | 3rd of February, 2025 |
| Surgeon | Dr. Caspian Throckley |
| Assistant | Magdalena Iwu, PA-C |
| Circulator | Rhiannon Galbraith, RN |
| Scrub | Desmond Achterberg |

**Procedure:** Right ACL reconstruction with hamstring autograft

**Anesthesia:** General with adductor canal block

**Tourniquet:** Thigh tourniquet inflated to 300 mmHg.

**Technique:** The patient was positioned supine with a leg holder and the contralateral leg in a well leg holder. Diagnostic arthroscopy was performed. The semitendinosus and gracilis tendons were harvested and prepared as a 9 mm quadrupled graft. The femoral tunnel was drilled through the anteromedial portal. The tibial tunnel was drilled with the guide at 55 degrees. The graft was passed and fixed on the femur with an Arthrex TightRope button and on the tibia with a 9 x 28 mm bioabsorbable interference screw.

| Implant | Size | Qty |
|---|---|---|
| Arthrex TightRope RT button | | 1 |
| Bioabsorbable interference screw | 9 x 28 mm | 1 |

**Post-op:** Hinged knee brace. WBAT with crutches. Aspirin 325 mg daily for 2 weeks. Follow up in 1 week.`;

const SHORT = `Procedure: Right carpal tunnel release.
Surgeon: Dr. Ambrose Kittredge
Anesthesia: Local anesthesia with sedation.
Forearm tourniquet was inflated to 250 mmHg. A longitudinal palmar incision was made. The transverse carpal ligament was released completely under direct vision and the median nerve was protected. The wound was irrigated and closed with 4-0 nylon. Soft dressing applied.
Plan: No DVT prophylaxis. Soft dressing for 3 days. Return to clinic in 12 days for suture removal.`;

const ADDENDUM = `Procedure: Left total knee arthroplasty.
Surgeon: Dr. Severin Ahlquist
Anesthesia: Spinal anesthesia with adductor canal block.
Technique: A pneumatic tourniquet was inflated to 300 mmHg. A medial parapatellar arthrotomy was performed. The femur and tibia were prepared with cutting guides. A cemented femoral component size 4 and tibial tray size 3 were implanted. A 9 mm polyethylene insert was seated. The arthrotomy was closed with 1 Stratafix.
Implants: DePuy Attune femoral component size 4; tibial tray size 3; polyethylene insert 9 mm
Post-op: WBAT. Rivaroxaban 10 mg daily for 14 days. Follow up in 2 weeks.

ADDENDUM (05/21/2025): The polyethylene insert size recorded above was wrong; the insert placed was 10 mm. Electronically signed by Dr. Severin Ahlquist, 05/21/2025 16:42.`;

const CONVERTED = `Surgeon: Dr. Yevgenia Castellanos-Moyle
Planned procedure: Left knee arthroscopy with partial meniscectomy
Procedure performed: Left medial meniscal repair, converted to open posteromedial approach
Anesthesia: General anesthesia.
The patient was positioned supine. No leg holder was used and no tourniquet was used. Diagnostic arthroscopy was performed. A vertical tear of the posterior horn of the medial meniscus was identified. The arthroscopic repair could not be completed and the case was converted to an open posteromedial approach. A posteromedial incision was made and the saphenous nerve was protected. The meniscus was repaired with four 2-0 FiberWire inside-out sutures tied over the capsule. The wound was closed with 3-0 Monocryl.
Implants: None.
Post-op: Toe-touch weight bearing for 4 weeks in a hinged brace locked at 0 to 90 degrees. Aspirin 81 mg daily. Follow up in 1 week.`;

const CONTACTS = `Patient: Marguerite Delacroix-Abernethy
Emergency contact: son, Fitzgerald Abernethy, (503) 555-0142
Guardian: Prudence Abernethy
Email: m.delacroix.ab@example.test
Address: 88 Willowmere Lane, Apt 3C, Port Selwyn, OR 97402
Procedure: Right trigger finger release.
Surgeon: Dr. Benedikt Strandh
Her daughter-in-law, Oriane Abernethy, can be reached at 503.555.0199.
Anesthesia: Local anesthesia.
No tourniquet was applied. A transverse incision was made over the A1 pulley. The A1 pulley was released and the neurovascular bundles were protected. The skin was closed with 5-0 nylon.
Post-op: Soft dressing. No brace. No DVT prophylaxis. Follow up in 2 weeks.`;

const NONAGENARIAN = `Patient: Wilhelmina Strathcarron
Age: 93
Procedure: Left hip hemiarthroplasty
Surgeon: Dr. Ignatius Fairweather
Assistant: Grant Ellery, PA-C
Mrs. Strathcarron is a 93-year-old woman who fell at home on 11/02/2024 and sustained a displaced femoral neck fracture. Her granddaughter April Strathcarron consented on her behalf. Surgery in April was not possible.
Anesthesia: Spinal anesthesia was administered.
The patient was placed in the lateral decubitus position. No tourniquet was used. A Southern Moore posterior approach was used. The femoral neck was cut and the head was extracted and sized at 46 mm. The canal was broached and a cemented Thompson-type hemiarthroplasty stem was inserted with a 46 mm unipolar head. The hip was reduced and found stable. Grant assisted with closure. The wound was closed in layers with 1 Vicryl, 2-0 Vicryl and staples.
Implants: Cemented femoral stem; unipolar head 46 mm; bone cement 1 pack
Post-op: Weight bearing as tolerated. Enoxaparin 40 mg daily for 28 days. Follow up in 2 weeks.`;

const EPONYMS = `Procedure: Left first metatarsophalangeal arthrodesis
Surgeon: Dr. Honora Quillfeather
Anesthesia: Popliteal block with MAC.
Indication: Hallux rigidus of the first ray. Will Thackeray is a 61-year-old man who may benefit from fusion.
An ankle tourniquet was inflated to 250 mmHg. A dorsal incision was made medial to the extensor hallucis longus. The joint was exposed and the first ray was assessed. The articular surfaces were prepared with cup and cone reamers. The joint was fixed with a 4.0 mm cannulated lag screw and a dorsal locking plate with four screws. X-ray confirmed alignment. The wound was closed with 3-0 Monocryl.
Implants: 4.0 mm cannulated lag screw x1; dorsal MTP locking plate; 2.7 mm locking screws x4
Post-op: Heel weight bearing in a post-op shoe. Aspirin 81 mg daily for 4 weeks. Follow up in 2 weeks. Mr. Thackeray will call in May if swelling persists.`;

const SPINE = `Patient Name: Leopold Marchbanks
Date of Service: October 9, 2024
Surgeon: Dr. Rosalind Achebe-Wren, MD
Procedure: C5-C6 anterior cervical discectomy and fusion
Anesthesia: General endotracheal anesthesia.
The patient was positioned supine on the table with a shoulder roll. A Smith-Robinson approach was used through a transverse incision. The platysma was divided and the carotid sheath was retracted laterally. The disc was excised and the posterior longitudinal ligament was removed. A 7 mm PEEK cage packed with allograft was inserted. A 14 mm anterior cervical plate was applied with four screws. The wound was closed with 3-0 Vicryl.
Implants: PEEK cage 7 mm; cervical plate 14 mm; 4.0 x 14 mm screws x4
Post-op: Soft collar for comfort. Ambulate with assistance. SCDs while in bed. Follow up in 2 weeks.`;

export const CORPUS: CorpusReport[] = [
  {
    id: 'dictation',
    text: DICTATION,
    expect: {
      patient: ['Halvard', 'Quenneville'],
      relatives: ['Ingrid', 'Solveig'],
      staff: ['Petronella', 'Ashgrove', 'Leonie', 'Farrant', 'Cordelia', 'Whitmarsh'],
      dates: ['March 3, 2025', '04/17/2025', 'April 17, 2025'],
      other: [],
      keep: ['May resume', 'X-ray', 'will', 'Stryker', 'ChloraPrep'],
      tourniquet: true,
      implants: ['femoral component', 'baseplate', 'insert', 'patellar button'],
      steps: ['incision', 'arthrotomy', 'distal femur', 'tibia', 'patella', 'cemented', 'irrigated', 'closed'],
      postop: { weightbearing: 'tolerated', brace: null, DVT: 'aspirin', followup: '2 weeks' },
    },
  },
  {
    id: 'template',
    text: TEMPLATE,
    expect: {
      patient: ['Brandvold', 'Maren', '004417829', '02/11/1958'],
      relatives: [],
      staff: ['Anselm', 'Wójcik', 'Tamsin', 'Kearle', 'Ruaridh', 'Penhallow'],
      dates: ['2025-05-06'],
      other: [],
      keep: ['Arthrex'],
      tourniquet: false,
      implants: ['swivelock'],
      steps: ['portal', 'subacromial', 'footprint', 'anchors', 'repaired'],
      postop: { weightbearing: 'non', brace: 'sling', DVT: 'none', followup: '10 days' },
    },
  },
  {
    id: 'numbered',
    text: NUMBERED,
    expect: {
      patient: ['Okonkwo-Reyes', 'Okonkwo', 'Reyes'],
      relatives: [],
      staff: ['Jorunn', 'Ekwueme', 'Pascoe', 'Lindqvist'],
      dates: ['6/2/2025'],
      other: [],
      keep: ['Allgöwer–Donati', 'Synthes'],
      tourniquet: true,
      implants: ['tubular plate', 'cortical screw', 'lag screw', 'cannulated screw'],
      steps: ['lateral incision', 'reduced', 'lag screw', 'tubular plate', 'medial malleolus', 'fluoroscopy', 'irrigated'],
      postop: { weightbearing: 'non', brace: 'splint', DVT: 'enoxaparin', followup: '2 weeks' },
    },
  },
  {
    id: 'crlf',
    text: CRLF,
    expect: {
      patient: ['Theodora', 'Vassilakis-Brun', 'Vassilakis', '88 1204 5531', '7730019'],
      relatives: [],
      staff: ['Ottoline', 'Marchetti'],
      dates: ['12 June 2025'],
      other: [],
      keep: ['X-ray', 'Zimmer'],
      tourniquet: false,
      implants: ['acetabular shell', 'screw', 'liner', 'femoral stem', 'femoral head'],
      steps: ['rotators', 'osteotomy', 'acetabulum', 'liner', 'broached', 'femoral head', 'capsule'],
      postop: { weightbearing: 'tolerated', brace: null, DVT: 'apixaban', followup: '6 weeks' },
    },
  },
  {
    id: 'accents',
    text: ACCENTS,
    expect: {
      patient: ['Zoë', 'Åkesson-Lindqvist', 'Åkesson', '19/08/1972'],
      relatives: ['Benoît', 'Leclercq-Dufresne', 'Leclercq', 'Dufresne'],
      staff: ['Dörte', 'Nøstvik-Schäfer', 'Íñigo', 'Ferrández'],
      dates: [],
      other: [],
      keep: ["Schöttle's point"],
      tourniquet: true,
      implants: ['gracilis', 'suture anchor', 'interference screw'],
      steps: ['harvested', 'anchors', 'femoral tunnel', 'passed', 'closed'],
      postop: { weightbearing: 'tolerated', brace: 'brace', DVT: 'aspirin', followup: '2 weeks' },
    },
  },
  {
    id: 'header-block',
    text: HEADER_BLOCK,
    expect: {
      patient: ['OSTRANDER', 'CALLUM', '55-201-774', '990031457', 'E 4417 2201', '07/22/1949'],
      relatives: [],
      staff: ['Lucinda', 'Farquharson', 'Emeric', 'Taillefer', 'Wendeline', 'Sato'],
      dates: ['09/14/2024'],
      other: ['1400 Harrowgate Avenue'],
      keep: ['ST. BRIGID REGIONAL MEDICAL CENTER', 'Henry approach', 'Synthes'],
      tourniquet: true,
      implants: ['volar distal radius plate', 'locking screw', 'cortical screw'],
      steps: ['henry approach', 'pronator quadratus was elevated', 'reduced', 'repaired'],
      postop: { weightbearing: 'non', brace: 'splint', DVT: 'none', followup: '10-14 days' },
    },
  },
  {
    id: 'tables',
    text: TABLES,
    expect: {
      patient: ['Pemberton-Vaux', 'Pemberton', 'Isolde', '77 301 992'],
      relatives: [],
      staff: ['Caspian', 'Throckley', 'Magdalena', 'Iwu', 'Rhiannon', 'Galbraith', 'Desmond', 'Achterberg'],
      dates: ['3rd of February, 2025'],
      other: [],
      keep: ['Arthrex'],
      tourniquet: true,
      implants: ['tightrope', 'interference screw', 'hamstring'],
      steps: ['arthroscopy', 'harvested', 'femoral tunnel', 'tibial tunnel', 'passed'],
      postop: { weightbearing: 'tolerated', brace: 'brace', DVT: 'aspirin', followup: '1 week' },
    },
  },
  {
    id: 'short',
    text: SHORT,
    expect: {
      patient: [],
      relatives: [],
      staff: ['Ambrose', 'Kittredge'],
      dates: [],
      other: [],
      keep: [],
      tourniquet: true,
      implants: [],
      steps: ['incision', 'ligament was released', 'irrigated'],
      postop: { weightbearing: null, brace: null, DVT: 'none', followup: '12 days' },
    },
  },
  {
    id: 'addendum',
    text: ADDENDUM,
    expect: {
      patient: [],
      relatives: [],
      staff: ['Severin', 'Ahlquist'],
      dates: ['05/21/2025'],
      other: [],
      keep: ['DePuy'],
      tourniquet: true,
      implants: ['femoral component', 'tibial tray', 'insert'],
      steps: ['arthrotomy', 'cutting guides', 'implanted', 'seated', 'closed'],
      postop: { weightbearing: 'tolerated', brace: null, DVT: 'rivaroxaban', followup: '2 weeks' },
    },
  },
  {
    id: 'converted',
    text: CONVERTED,
    expect: {
      patient: [],
      relatives: [],
      staff: ['Yevgenia', 'Castellanos-Moyle', 'Castellanos', 'Moyle'],
      dates: [],
      other: [],
      keep: [],
      tourniquet: false,
      implants: [],
      steps: ['arthroscopy', 'converted', 'posteromedial incision', 'meniscus was repaired', 'closed'],
      postop: { weightbearing: 'partial', brace: 'brace', DVT: 'aspirin', followup: '1 week' },
    },
  },
  {
    id: 'contacts',
    text: CONTACTS,
    expect: {
      patient: ['Marguerite', 'Delacroix-Abernethy', 'Delacroix', 'm.delacroix.ab@example.test'],
      relatives: ['Fitzgerald', 'Abernethy', 'Prudence', 'Oriane'],
      staff: ['Benedikt', 'Strandh'],
      dates: [],
      other: ['(503) 555-0142', '503.555.0199', '88 Willowmere Lane', '97402'],
      keep: [],
      tourniquet: false,
      implants: [],
      steps: ['incision', 'pulley was released', 'closed'],
      postop: { weightbearing: null, brace: 'none', DVT: 'none', followup: '2 weeks' },
    },
  },
  {
    id: 'nonagenarian',
    text: NONAGENARIAN,
    expect: {
      patient: ['Wilhelmina', 'Strathcarron'],
      relatives: ['April Strathcarron'],
      staff: ['Ignatius', 'Fairweather', 'Grant Ellery', 'Ellery'],
      dates: ['11/02/2024'],
      other: ['93'],
      keep: ['Surgery in April', 'Thompson-type', 'Southern Moore', 'Grant assisted'],
      tourniquet: false,
      implants: ['stem', 'unipolar head', 'cement'],
      steps: ['approach', 'femoral neck was cut', 'broached', 'reduced', 'closed'],
      postop: { weightbearing: 'tolerated', brace: null, DVT: 'enoxaparin', followup: '2 weeks' },
    },
  },
  {
    id: 'eponyms',
    text: EPONYMS,
    expect: {
      patient: ['Thackeray'],
      relatives: [],
      staff: ['Honora', 'Quillfeather'],
      dates: [],
      other: [],
      keep: ['first ray', 'X-ray', 'in May', 'may benefit', 'will call'],
      tourniquet: true,
      implants: ['lag screw', 'locking plate', 'locking screw'],
      steps: ['dorsal incision', 'exposed', 'prepared', 'fixed', 'closed'],
      postop: { weightbearing: 'heel', brace: 'post-op shoe', DVT: 'aspirin', followup: '2 weeks' },
    },
  },
  {
    id: 'spine',
    text: SPINE,
    expect: {
      patient: ['Leopold', 'Marchbanks'],
      relatives: [],
      staff: ['Rosalind', 'Achebe-Wren', 'Achebe'],
      dates: ['October 9, 2024'],
      other: [],
      keep: ['Smith-Robinson approach'],
      tourniquet: false,
      implants: ['peek cage', 'cervical plate', 'screw'],
      steps: ['smith-robinson approach', 'platysma', 'retracted', 'disc was excised', 'inserted', 'plate was applied', 'closed'],
      postop: { weightbearing: 'tolerated', brace: 'collar', DVT: 'scd', followup: '2 weeks' },
    },
  },
];
