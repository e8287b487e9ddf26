/**
 * The built-in sample case: one complete total knee arthroplasty under a
 * sample attending, in the form of a template backup file so it is imported
 * exactly like a file the user opens.
 */
import { SAMPLE_BESIDE_NAME, SAMPLE_PROCEDURE_ID, SAMPLE_PROCEDURE_NAME, SAMPLE_SPECIALTY_NAME, SAMPLE_SURGEON_NAME } from '../../store/sampleNames';

/** The sample's steps: text and whether the step is critical. */
export const SAMPLE_STEPS: readonly (readonly [string, boolean])[] = [
  ['Exsanguinate limb, inflate tourniquet to 275 mmHg', false],
  ['Medial parapatellar incision, 15-18 cm', false],
  ['Medial arthrotomy, evert patella', false],
  ['Remove medial and lateral menisci', false],
  ['Distal femoral cut at 5° valgus, reference IM rod', true],
  ['Anterior and posterior femoral cuts using sizing jig', false],
  ['Proximal tibial cut at 3° posterior slope', true],
  ['Trial components — assess gaps in flexion and extension', true],
  ['Soft tissue balancing as needed', false],
  ['Final component cementation — tibia first, then femur, then patella', true],
  ['Pulse lavage, deflate tourniquet, assess hemostasis', false],
  ['Check patellar tracking — no thumbs technique', true],
  ['Close in layers: capsule (figure-of-8), subcutaneous, skin', false],
];

const instruments: [string, string][] = [
  ['Standard TKA Tray', 'instrument_set'],
  ['Oscillating Saw', 'power'],
  ['Pulse Lavage', 'irrigation'],
  ['Stryker Triathlon PS System', 'implant_system'],
  ['Gap Balancer', 'alignment'],
  ['Tibial Alignment Rod', 'alignment'],
];

export { SAMPLE_BESIDE_NAME, SAMPLE_PROCEDURE_ID, SAMPLE_PROCEDURE_NAME, SAMPLE_SPECIALTY_NAME, SAMPLE_SURGEON_NAME };

export const SAMPLE_CASE_TEMPLATE = {
  procedures: [
    {
      id: SAMPLE_PROCEDURE_ID,
      name: SAMPLE_PROCEDURE_NAME,
      subspecialty_id: 'arthroplasty',
      subspecialty_name: SAMPLE_SPECIALTY_NAME,
      body_part: '',
      shared_content: {
        indications:
          'End-stage knee osteoarthritis with significant functional limitation, failure of conservative management (NSAIDs, PT, injections, bracing), significant joint space narrowing on weight-bearing X-rays, rest or night pain, varus/valgus deformity affecting quality of life.',
        contraindications:
          'Active local or systemic infection, extensor mechanism that cannot be reconstructed, severe peripheral vascular disease limiting healing potential, medically unfit for anesthesia.',
        overview:
          'Total knee arthroplasty (TKA) resurfaces a knee damaged by arthritis using metal and plastic implants to cap the distal femur, proximal tibia, and patella. One of the most successful operations in medicine, with >90% satisfaction at 10 years.',
        anatomy:
          'The knee joint consists of distal femur, proximal tibia, and patella. Key structures: MCL, LCL, PCL (retained in CR-TKA, sacrificed in PS-TKA), popliteal artery posteriorly. Surgical approach typically via medial parapatellar arthrotomy. Peroneal nerve at risk with significant valgus correction.',
        general_notes:
          'CR vs PS design based on PCL integrity and surgeon preference. Cemented fixation is gold standard in most patients. Tibial slope typically 3-5 degrees. Proper soft tissue balancing is the key technical skill. Consider tourniquet use on a case-by-case basis — many surgeons now going tourniquet-free.',
      },
      surgeon_data: [
        {
          surgeon_id: 'dr_hollis',
          surgeon_name: SAMPLE_SURGEON_NAME,
          override: {
            setup:
              'Supine on standard table. Thigh holder at mid-thigh. Tourniquet at 275 mmHg. Contralateral limb in well-leg holder. C-arm available but typically not needed. Warming blanket on upper body.',
            draping: 'Standard lower extremity drape. Stockinette, Coban wrap, tourniquet pad. Impervious split drape at proximal thigh. Ioban optional.',
            selected_position: 'Supine',
            tourniquet: 1,
            tourniquet_sterile: '',
            postop: {
              weightbearing: 'WBAT immediately',
              brace: 'None',
              PT: 'POD 1',
              DVT: 'Aspirin 325mg x6 weeks',
              followup: '2 wks, 6 wks, 6 mo, 1 yr',
            },
            pearls: [
              { type: 'pearl', text: 'Always check patellar tracking before closing — no thumbs technique. If it tracks lateral, consider lateral release.' },
              { type: 'pearl', text: 'Use electrocautery along posterior capsule to release posterior osteophytes before trialing.' },
              { type: 'pitfall', text: 'Avoid overstuffing the patellofemoral joint — can cause flexion limitation and anterior knee pain.' },
              { type: 'pitfall', text: 'Excessive tibial slope (>7 degrees) increases PCL load in CR-TKA and may cause flexion instability.' },
            ],
          },
          steps: SAMPLE_STEPS.map(([step_text, critical], i) => ({ step_number: i + 1, step_text, is_critical: critical ? 1 : 0 })),
          instruments: instruments.map(([name, category]) => ({ name, category })),
          implants: [
            { implant_name: 'Stryker Triathlon PS', size: 'Femur 6, Tibia 6', detail: 'CC liner 10mm' },
            { implant_name: 'Patellar Button', size: '29mm', detail: 'Cemented, symmetric' },
          ],
        },
      ],
      media: [],
    },
  ],
} as const;
