program DataTypes;
{ Subranges, currency, nested records, static arrays copied by value, dynamic arrays
  returned from functions, open arrays of strings and procedural fields. }
type
  TDigit = 0..9;
  TLetter = 'a'..'z';
  TMonth = (Jan, Feb, Mar, Apr);
  TSpring = Feb..Apr;
  TInner = record
    Tag: string;
    Values: array[1..3] of Integer;
  end;
  TOuter = record
    Name: string;
    Inner: TInner;
  end;
  TOp = function(A, B: Integer): Integer;
  TCalc = record
    Op: TOp;
    Name: string;
  end;
  TStrArr = array of string;
var
  d: TDigit;
  l: TLetter;
  m: TSpring;
  money, price: Currency;
  a, b: TOuter;
  nums, copyNums: array[0..2] of Integer;
  words: TStrArr;
  calc: TCalc;
  i: Integer;
  total: Int64;

function Add(A, B: Integer): Integer;
begin
  Result := A + B;
end;

function Range(N: Integer): TStrArr;
var
  k: Integer;
begin
  SetLength(Result, N);
  for k := 0 to N - 1 do
    Result[k] := StringOfChar('#', k + 1);
end;

function Join(const Parts: array of string; const Sep: string): string;
var
  k: Integer;
begin
  Result := '';
  for k := Low(Parts) to High(Parts) do
  begin
    if k > Low(Parts) then
      Result := Result + Sep;
    Result := Result + Parts[k];
  end;
end;

function Total3(const V: array of Integer): Int64;
var
  k: Integer;
begin
  Result := 0;
  for k := 0 to High(V) do
    Result := Result + V[k];
end;

begin
  d := 7;
  l := 'q';
  m := Mar;
  WriteLn(d, ' ', l, ' ', Ord(m), ' ', Ord(Low(TSpring)), ' ', Ord(High(TMonth)), ' ', High(TDigit));
  money := 10.125;
  price := money * 3;
  WriteLn(money:0:4, ' ', price:0:4);
  a.Name := 'outer';
  a.Inner.Tag := 'inner';
  for i := 1 to 3 do
    a.Inner.Values[i] := i * i;
  b := a;
  b.Inner.Values[2] := 100;
  b.Inner.Tag := b.Inner.Tag + '!';
  WriteLn(a.Inner.Values[2], ' ', b.Inner.Values[2], ' ', a.Inner.Tag, ' ', b.Inner.Tag, ' ', b.Name);
  with b.Inner do
    WriteLn(Tag, ' ', Values[1] + Values[3]);
  nums[0] := 1; nums[1] := 2; nums[2] := 3;
  copyNums := nums;
  copyNums[0] := 99;
  WriteLn(nums[0], ' ', copyNums[0], ' ', Total3(nums), ' ', Total3(copyNums), ' ', Total3([5, 6]));
  words := Range(4);
  WriteLn(Length(words), ' ', Join(words, ','), ' ', Join(['x', 'y', 'z'], '-'), ' [', Join([], '+'), ']');
  calc.Op := Add;
  calc.Name := 'add';
  WriteLn(calc.Name, ' ', calc.Op(2, 3));
  total := 0;
  for i := 1 to 100000 do
    total := total + Int64(i) * i;
  WriteLn(total);
  WriteLn(Chr(65) + 'b' + Chr(67), ' ', Ord('z') - Ord('a'), ' ', 'abc' + 'd' = 'abcd');
end.
