/** Browser-mode sample steps, case carts and implants of Dr. Kestrin's three sample procedures. */

/** [step text, critical]. */
type SampleStep = readonly [string, boolean];

export const SAMPLE_STEPS: Readonly<Record<string, readonly SampleStep[]>> = {
  tka__dr_kestrin: [
    ['Time-out: side, consent, implant availability, antibiotics and tranexamic acid given.', true],
    ['Inflate the tourniquet; midline skin incision from 4 cm above the patella to the tibial tubercle.', false],
    ['Medial parapatellar arthrotomy; release the deep MCL subperiosteally to the posteromedial corner.', false],
    ['Excise the fat pad and menisci, remove osteophytes, and sublux the patella laterally.', false],
    ['Enter the femoral canal and set the distal femoral cut at 5° valgus; resect 9 mm.', true],
    ['Size the femur and set rotation parallel to the epicondylar axis; make the four-in-one cuts.', true],
    ['Proximal tibial cut perpendicular to the mechanical axis with 3° posterior slope; protect the PCL and the popliteal structures.', true],
    ['Spacer block check: rectangular, equal flexion and extension gaps; release soft tissue as needed.', true],
    ['Trial reduction: full extension, stability through range, patellar tracking without thumb pressure.', false],
    ['Resurface the patella to its original thickness.', false],
    ['Pulsatile lavage, cement the components, remove excess cement, and insert the polyethylene.', true],
    ['Deflate the tourniquet, achieve haemostasis, and inject periarticular local anaesthetic.', false],
    ['Close the capsule in flexion, then subcutaneous and skin layers; sterile compressive dressing.', false],
  ],
  aclr__dr_kestrin: [
    ['Time-out and examination under anaesthesia: Lachman, pivot shift, posterior drawer.', true],
    ['Harvest the central-third patellar tendon graft with 10 mm bone plugs.', false],
    ['Prepare the graft on the back table; mark the bone–tendon junctions.', false],
    ['Diagnostic arthroscopy through anterolateral and anteromedial portals.', false],
    ['Treat meniscal tears: repair where vascular and stable, otherwise partial meniscectomy.', true],
    ['Debride the ACL stump, keeping the footprints visible for landmarks.', false],
    ['Drill the femoral tunnel through the anteromedial portal in hyperflexion at the anatomic footprint.', true],
    ['Place the tibial guide at 55° and drill the tibial tunnel at the footprint centre.', true],
    ['Pass the graft and fix the femoral side with an interference screw.', false],
    ['Cycle the knee, then fix the tibial side in full extension with tension on the graft.', true],
    ['Check for notch impingement in extension and confirm a stable Lachman.', false],
    ['Close the harvest site paratenon and the portals; cryotherapy dressing.', false],
  ],
  tha__dr_kestrin: [
    ['Time-out: side, antibiotics, tranexamic acid, templated sizes and offset confirmed.', true],
    ['Posterior incision centred on the greater trochanter; split the fascia lata and gluteus maximus.', false],
    ['Release the piriformis and short external rotators as a capsular flap; tag for repair.', false],
    ['Dislocate the hip and cut the femoral neck at the templated level.', true],
    ['Expose the acetabulum, excise labrum and pulvinar, and identify the transverse acetabular ligament.', false],
    ['Ream medially to the floor, then sequentially to the templated size.', false],
    ['Impact the cup at 40° abduction and 20° anteversion; add screws if stability is in doubt.', true],
    ['Broach the femur in line with the native version until axially and rotationally stable.', false],
    ['Trial reduction: leg length, offset and stability in flexion-internal rotation and extension-external rotation.', true],
    ['Insert the final stem and head; reduce and recheck stability.', true],
    ['Repair the capsule and short external rotators through trochanteric drill holes.', false],
    ['Close the fascia, subcutaneous tissue and skin; sterile dressing.', false],
  ],
};

/** [name, category]; ids run 1 to 15 across the three carts in this order. */
export const SAMPLE_INSTRUMENTS: Readonly<Record<string, ReadonlyArray<readonly [string, string]>>> = {
  tka__dr_kestrin: [
    ['Intramedullary femoral alignment guide', 'Alignment'],
    ['Extramedullary tibial cutting guide', 'Alignment'],
    ['Four-in-one femoral cutting block', 'Cutting'],
    ['Oscillating saw', 'Power'],
    ['Spacer blocks', 'Balancing'],
    ['Pulsatile lavage', 'Irrigation'],
  ],
  aclr__dr_kestrin: [
    ['30° arthroscope', 'Arthroscopy'],
    ['Arthroscopic shaver', 'Arthroscopy'],
    ['Tibial drill guide', 'Drilling'],
    ['Graft preparation board', 'Graft'],
    ['Interference screwdriver', 'Fixation'],
  ],
  tha__dr_kestrin: [
    ['Hemispherical acetabular reamers', 'Reaming'],
    ['Cup impactor with alignment guide', 'Implantation'],
    ['Femoral broaches', 'Broaching'],
    ['Hohmann retractors', 'Retraction'],
  ],
};

/** [implant name, size, detail]; ids run 1 to 8 across the three pairs in this order. */
export const SAMPLE_IMPLANTS: Readonly<Record<string, ReadonlyArray<readonly [string, string, string]>>> = {
  tka__dr_kestrin: [
    ['Posterior-stabilised femoral component', 'Size 5', 'Cemented, cobalt-chrome'],
    ['Tibial baseplate with polyethylene insert', 'Size 4, 10 mm', 'Cemented; 12 mm insert on standby'],
  ],
  aclr__dr_kestrin: [
    ['Titanium interference screw (femoral)', '7 × 25 mm', 'Inserted over a nitinol guide wire'],
    ['Bioabsorbable interference screw (tibial)', '9 × 30 mm', 'Screw one size larger than the tunnel in soft bone'],
  ],
  tha__dr_kestrin: [
    ['Porous-coated acetabular shell', '54 mm', 'Press-fit, two dome screws available'],
    ['Highly cross-linked polyethylene liner', '36 mm inner diameter', 'Neutral liner; 10° lip liner on standby'],
    ['Tapered wedge femoral stem', 'Size 11, standard offset', 'Uncemented'],
    ['Ceramic femoral head', '36 mm, +0', '+4 and −4 trials ready'],
  ],
};
